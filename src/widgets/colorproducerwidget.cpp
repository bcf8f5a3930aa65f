/*
 * Creates and edits a solid colour clip. The label's text is the working state: showColor writes
 * it and currentResource reads it back as the colour text the engine gets. Presets and the colour
 * dialog update the label first and then, when a producer is held, write its properties from the
 * label. Changes of colour are announced with producerChanged, a mere change of name with
 * modified.
 */
#include "colorproducerwidget.h"
#include "ui_colorproducerwidget.h"

#include "mltcontroller.h"
#include "qmltypes/qmlapplication.h"
#include "util.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

// One translation for the whole process, shared by the label, the presets and captions.
const QString& transparentWord()
{
    static const QString word
        = QCoreApplication::translate("ColorProducerWidget", "transparent", "Open Other > Color");
    return word;
}

// All four components count, not alpha alone: red at alpha 0 is not "transparent" but "#00FF0000",
// so its RGB survives being stored.
bool isAllZero(const QColor& color)
{
    return color.alpha() == 0 && color.red() == 0 && color.green() == 0 && color.blue() == 0;
}

} // namespace

ColorProducerWidget::ColorProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ColorProducerWidget)
{
    ui->setupUi(this);
    // The untouched title stands for "no name given". newProducer and loadPreset compare with it
    // or restore it, so it is read before anything changes the field.
    m_defaultTitle = ui->lineEdit->text();
    // Also sets the starting colour: currentResource turns this word into "#00000000", which
    // getPreset then puts in the default preset, so the label must be filled first.
    ui->colorLabel->setText(transparentWord());
    Util::setColorsToHighlight(ui->lineEdit, QPalette::Base);

    ui->preset->saveDefaultPreset(getPreset());
    Mlt::Properties black;
    black.set("resource", "#FF000000");
    ui->preset->savePreset(black, tr("black"));
    Mlt::Properties transparent;
    transparent.set("resource", "#00000000");
    ui->preset->savePreset(transparent, transparentWord());
    ui->preset->loadPresets();
}

ColorProducerWidget::~ColorProducerWidget()
{
    delete ui;
}

QString ColorProducerWidget::colorToText(const QColor& color)
{
    if (isAllZero(color))
        return transparentWord();
    // Alpha comes first, the order in which QColor reads eight digits: half-transparent red (alpha
    // 128) is "#80FF0000".
    return QString::asprintf("#%02X%02X%02X%02X", color.alpha(), color.red(), color.green(),
                             color.blue());
}

QString ColorProducerWidget::textToResource(const QString& text)
{
    return text == transparentWord() ? QStringLiteral("#00000000") : text;
}

QColor ColorProducerWidget::resourceToColor(const QString& resource)
{
    // baseName drops a directory in front and everything from the first dot on; a plain
    // "#80FF0000" passes unchanged.
    return QColor(QFileInfo(resource).baseName());
}

QString ColorProducerWidget::currentResource() const
{
    return textToResource(ui->colorLabel->text());
}

void ColorProducerWidget::showColor(const QColor& color)
{
    ui->colorLabel->setText(colorToText(color));
    // The HSV value, the largest of red, green and blue, picks the text colour: dark grey 100 gets
    // white text, pure blue (255) black. name() leaves out alpha, so the swatch shows the opaque
    // colour.
    ui->colorLabel->setStyleSheet(QString("color: %1; background-color: %2")
                                      .arg(color.value() < 150 ? "white" : "black", color.name()));
}

Mlt::Producer* ColorProducerWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "color:");
    if (!p->is_valid())
        return p;
    p->set("resource", currentResource().toLatin1().constData());
    p->set("mlt_image_format", "rgba");
    Mlt::Controller::singleton().setDurationFromDefault(p);
    const QString name = ui->lineEdit->text();
    // A name left empty or at the default title is no name, so the colour text serves as caption.
    const QString caption
        = (name.isEmpty() || name == m_defaultTitle) ? ui->colorLabel->text() : name;
    p->set("kadrion:caption", caption.toUtf8().constData());
    p->set("kadrion:detail", ui->colorLabel->text().toUtf8().constData());
    return p;
}

Mlt::Properties ColorProducerWidget::getPreset() const
{
    Mlt::Properties preset;
    preset.set("resource", currentResource().toLatin1().constData());
    return preset;
}

void ColorProducerWidget::loadPreset(Mlt::Properties& properties)
{
    const QColor color = resourceToColor(QString::fromLatin1(properties.get("resource")));
    showColor(color);
    QString caption;
    QString detail;
    if (m_producer) {
        m_producer->set("resource", currentResource().toLatin1().constData());
        // Both old texts are read before they are overwritten. Equal texts mean that the caption
        // merely followed the colour: "#FF000000" in both becomes "#FFFFFFFF" in both with a white
        // preset, while a caption "Sky" stays.
        caption = QString::fromUtf8(m_producer->get("kadrion:caption"));
        detail = QString::fromUtf8(m_producer->get("kadrion:detail"));
        if (caption.isEmpty() || caption == detail)
            m_producer->set("kadrion:caption", ui->colorLabel->text().toUtf8().constData());
        m_producer->set("kadrion:detail", ui->colorLabel->text().toUtf8().constData());
        // The timeline may replace this panel while it takes the change.
        QPointer<ColorProducerWidget> alive(this);
        emit producerChanged(m_producer);
        if (!alive)
            return;
    } else {
        // Without a producer the name comes from the properties. A preset made by getPreset holds
        // only the resource, so both texts are empty and the default title returns.
        caption = QString::fromUtf8(properties.get("kadrion:caption"));
        detail = QString::fromUtf8(properties.get("kadrion:detail"));
    }
    ui->lineEdit->setText((caption.isEmpty() || caption == detail) ? m_defaultTitle : caption);
}

void ColorProducerWidget::rename()
{
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    ui->lineEdit->selectAll();
}

void ColorProducerWidget::on_colorButton_clicked()
{
    QColor initial = resourceToColor(currentResource());
    // The held producer's own resource takes precedence over the label as the starting colour.
    if (m_producer)
        initial = resourceToColor(QString::fromLatin1(m_producer->get("resource")));
    QColorDialog dialog(initial);
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QColor color = dialog.currentColor();
    // A new pick from a transparent colour is meant to be seen; lowering only
    // the alpha of a colour keeps it transparent.
    if (color.alpha() == 0) {
        // From "#00000000", picking red at alpha 0 gives "#FFFF0000", and accepting the unchanged
        // colour gives opaque black. From "#FFFF0000", lowering only alpha to 0 keeps "#00FF0000".
        const bool rgbChanged = color.red() != initial.red() || color.green() != initial.green()
                                || color.blue() != initial.blue();
        if (rgbChanged || (isAllZero(color) && isAllZero(initial)))
            color.setAlpha(255);
    }
    showColor(color);
    if (m_producer) {
        const QByteArray text = ui->colorLabel->text().toUtf8();
        m_producer->set("resource", currentResource().toLatin1().constData());
        m_producer->set("kadrion:caption", text.constData());
        m_producer->set("kadrion:detail", text.constData());
        emit producerChanged(m_producer);
    }
}

void ColorProducerWidget::on_lineEdit_editingFinished()
{
    if (!m_producer)
        return;
    const QString name = ui->lineEdit->text();
    // An emptied field falls back to the colour text as caption and shows the default title again.
    // setText does not emit editingFinished, so this slot is not entered twice.
    if (name.isEmpty()) {
        m_producer->set("kadrion:caption", ui->colorLabel->text().toUtf8().constData());
        ui->lineEdit->setText(m_defaultTitle);
    } else {
        m_producer->set("kadrion:caption", name.toUtf8().constData());
    }
    emit modified();
}

void ColorProducerWidget::on_preset_selected(void* p)
{
    // The pointer is a Mlt::Properties that this slot owns and must delete. The delete touches no
    // member, so it still works when the panel was destroyed while loadPreset announced the
    // change.
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void ColorProducerWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
