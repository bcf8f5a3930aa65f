/*
 * Edits a text clip, which is a colour producer carrying a text filter, and creates, recolours and
 * stores such clips as presets. The colour label holds the current colour as text: newProducer,
 * getPreset and applyColorToProducer read it back, so setColor must run before them whenever the
 * colour changes. Presets and the colour dialog both end in the same steps, first the label, then
 * the producer if there is one, then the producerChanged signal.
 */
#include "textproducerwidget.h"
#include "ui_textproducerwidget.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>

#include <memory>

#include "mltcontroller.h"
#include "qmltypes/qmlapplication.h"
#include "util.h"

namespace {

// Never translated: it is also a colour name the toolkit parses.
const char* kTransparent = "transparent";
// This tags the filter so that loadPreset can find it again; the engine's own service name,
// "dynamictext", is spelled differently.
const char* kTextFilter = "dynamicText";
const char* kFontFamily = "Verdana";
const int kFontWeight = 750;
const int kPointSize = 60;

// All four channels must be zero. A fully transparent white, #00FFFFFF, does not count and keeps
// its hexadecimal name.
bool isTransparentBlack(const QColor& color)
{
    return color.rgba() == 0;
}

} // namespace

TextProducerWidget::TextProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::TextProducerWidget)
{
    ui->setupUi(this);
    // The label must be filled before getPreset reads it for the default preset. The list is
    // loaded last, after the presets have been saved.
    ui->colorLabel->setText(kTransparent);
    Util::setColorsToHighlight(ui->label_2, QPalette::Window);
    ui->preset->saveDefaultPreset(getPreset());
    Mlt::Properties black;
    // Only the colour is set, so choosing this preset leaves the typed text alone.
    black.set("resource", "#FF000000");
    ui->preset->savePreset(black, tr("black"));
    Mlt::Properties transparent;
    transparent.set("resource", "#00000000");
    ui->preset->savePreset(transparent, tr("transparent"));
    ui->preset->loadPresets();
}

TextProducerWidget::~TextProducerWidget()
{
    delete ui;
}

// Writes the alpha first and in full, so opaque red becomes #FFFF0000. colorNameToResource turns
// the one special name back into digits for the engine.
QString TextProducerWidget::argbColorName(const QColor& color)
{
    if (isTransparentBlack(color))
        return kTransparent;
    return QString::asprintf("#%02X%02X%02X%02X", color.alpha(), color.red(), color.green(), color.blue());
}

QString TextProducerWidget::colorNameToResource(const QString& name)
{
    return name == kTransparent ? QStringLiteral("#00000000") : name;
}

// Picks a readable text colour by the brightest channel: grey 128 gets white text, while pure
// blue, at 255, gets black. The background name leaves out the alpha, so the label is painted
// opaque.
QString TextProducerWidget::colorStyleSheet(const QColor& color)
{
    return QString("color: %1; background-color: %2")
        .arg(color.value() >= 150 ? "black" : "white", color.name());
}

// Places the text in the bottom quarter of the frame, as x, y, width, height and opacity:
// 1920x1080 gives "0 810 1920 270 1".
QString TextProducerWidget::textGeometry(const Mlt::Profile& profile)
{
    const double height = profile.height();
    return QString("0 %1 %2 %3 1")
        .arg(qRound(0.75 * height))
        .arg(profile.width())
        .arg(0.25 * height, 0, 'g', 6);
}

QColor TextProducerWidget::colorFromResource(const char* resource)
{
    // A colour resource may come as a path-like text; only its base name is the colour.
    return QColor(QFileInfo(QString::fromUtf8(resource)).baseName());
}

Mlt::Producer* TextProducerWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "color:");
    const QByteArray colorName = ui->colorLabel->text().toLatin1();
    p->set("resource", colorNameToResource(ui->colorLabel->text()).toLatin1().constData());
    // The format needs an alpha channel for transparent backgrounds.
    p->set("mlt_image_format", "rgba");
    Mlt::Controller::singleton().setDurationFromDefault(p);
    p->set("kadrion:caption", colorName.constData());
    p->set("kadrion:detail", colorName.constData());

    Mlt::Filter filter(profile, "dynamictext");
    filter.set("kadrion:filter", kTextFilter);
    const QString text = ui->plainTextEdit->toPlainText();
    filter.set("argument",
               (text.isEmpty() ? tr("Edit your text using the Filters panel.") : text).toUtf8().constData());
    filter.set("family", kFontFamily);
    filter.set("fgcolour", "#ffffffff");
    filter.set("bgcolour", "#00000000");
    filter.set("olcolour", "#aa000000");
    filter.set("outline", 3);
    filter.set("weight", kFontWeight);
    filter.set("style", "normal");
    filter.set("kadrion:usePointSize", 1);
    filter.set("kadrion:pointSize", kPointSize);
    // The filter counts weight in hundreds (750), the toolkit in tens.
    QFont font(kFontFamily, kPointSize, kFontWeight / 10, false);
    // The filter takes its size in pixels, so the point size is converted through the font the
    // system actually matched.
    filter.set("size", QFontInfo(font).pixelSize());
    filter.set("geometry", textGeometry(profile).toLatin1().constData());
    filter.set("valign", "top");
    filter.set("halign", "center");
    // The range is read after setDurationFromDefault, so the filter covers what that call left on
    // the producer.
    filter.set_in_and_out(p->get_in(), p->get_out());
    if (filter.is_valid())
        p->attach(filter);
    return p;
}

// Stores the text as typed, even when empty; the placeholder that newProducer puts in is not
// saved.
Mlt::Properties TextProducerWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("resource", colorNameToResource(ui->colorLabel->text()).toLatin1().constData());
    properties.set("argument", ui->plainTextEdit->toPlainText().toUtf8().constData());
    return properties;
}

void TextProducerWidget::loadPreset(Mlt::Properties& properties)
{
    const QColor color = colorFromResource(properties.get("resource"));
    setColor(color, color);

    // The engine drops empty values from preset files, so a missing text is an
    // empty one: colour-only presets keep what the user typed.
    const char* argument = properties.get("argument");
    const bool textGiven = argument && *argument;
    if (textGiven)
        ui->plainTextEdit->setPlainText(QString::fromUtf8(argument));

    if (!m_producer)
        return;
    // Reads the label that setColor has just written. Without a producer only the form changes and
    // no signal is sent.
    applyColorToProducer();
    if (textGiven) {
        std::unique_ptr<Mlt::Filter> filter(Mlt::Controller::getFilter(kTextFilter, m_producer));
        if (filter && filter->is_valid())
            filter->set("argument", argument);
    }
    // The colour changed in any case; the host must hear of it.
    emit producerChanged(m_producer);
}

void TextProducerWidget::setColor(const QColor& color, const QColor& styleColor)
{
    ui->colorLabel->setText(argbColorName(color));
    ui->colorLabel->setStyleSheet(colorStyleSheet(styleColor));
}

void TextProducerWidget::applyColorToProducer()
{
    const QByteArray name = ui->colorLabel->text().toLatin1();
    m_producer->set("resource", colorNameToResource(ui->colorLabel->text()).toLatin1().constData());
    m_producer->set("kadrion:caption", name.constData());
    m_producer->set("kadrion:detail", name.constData());
}

void TextProducerWidget::on_colorButton_clicked()
{
    // An existing clip's own colour wins over the label as the starting point.
    const QColor start = m_producer ? colorFromResource(m_producer->get("resource"))
                                    : QColor(colorNameToResource(ui->colorLabel->text()));
    QColorDialog dialog;
    // Alpha first: without it the dialog drops the start colour's alpha.
    dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.setCurrentColor(start);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QColor picked = dialog.currentColor();
    QColor color = picked;
    if (color.alpha() == 0) {
        // A colour picked with the alpha left at 0 is meant to be seen.
        QColor withStartAlpha = color;
        // Borrowing the start's alpha shows whether anything but the alpha changed. From
        // #00000000, picking #00FF0000 becomes opaque #FFFF0000; from #80FF0000, lowering only the
        // alpha keeps #00FF0000. Accepting transparent black unchanged gives opaque black.
        withStartAlpha.setAlpha(start.alpha());
        if (withStartAlpha.rgba() != start.rgba() || (isTransparentBlack(color) && isTransparentBlack(start)))
            color.setAlpha(255);
    }
    setColor(color, picked);
    if (m_producer) {
        applyColorToProducer();
        emit producerChanged(m_producer);
    }
}

// The signal carries an untyped pointer that this slot owns, so it must be deleted here once
// loadPreset has used it.
void TextProducerWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void TextProducerWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
