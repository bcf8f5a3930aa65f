/*
 * Captures a region of an X11 screen: the form's fields become an x11grab address, and newProducer
 * opens it at the profile's frame rate. An existing source is shown by merging its own properties
 * with what its address says and passing the result to loadPreset. A source made by the Windows
 * screen grabber is shown too, with a notice and with its region kept. Fields, presets and
 * producers share the property names written by getPreset.
 */
#include "x11grabwidget.h"

#include <QUrlQuery>
#include "ui_x11grabwidget.h"

#include "capturesource.h"
#include "util.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <Mlt.h>

namespace {

QString shortest(double value)
{
    // QString::number ignores the locale, so the address gets a decimal point: 25 gives "25",
    // 30000/1001 gives "29.97002997002997".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

X11grabWidget::X11grabWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::X11grabWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_9, QPalette::Window);
    ui->applyButton->hide();
    ui->unavailableLabel->hide();
    // The display this program shows on, where the form would name another.
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty() && display != ui->lineEdit->text())
        ui->lineEdit->setText(display);
    // Without a primary screen the form's own size stays.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        ui->widthSpinBox->setValue(screen->geometry().width());
        ui->heightSpinBox->setValue(screen->geometry().height());
    }
    // Brings the enabled state of the X and Y fields in line with the form's initial position
    // choice, as no signal has done so yet.
    on_positionComboBox_activated(ui->positionComboBox->currentIndex());
    // Taken after the display and screen size are filled in, so the default preset describes this
    // screen.
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

X11grabWidget::~X11grabWidget()
{
    delete ui;
}

QString X11grabWidget::resource(double fps) const
{
    // Display :0 at 10,20 gives "x11grab::0+10,20?width=..." and so on. The last option is the
    // combo index minus one: entries 0, 1 and 2 become -1, 0 and 1.
    return QStringLiteral("x11grab:%1+%2,%3?width=%4&height=%5&framerate=%6&show_region=%7&draw_mouse=%8&follow_mouse=%9")
        .arg(ui->lineEdit->text())
        .arg(ui->xSpinBox->value())
        .arg(ui->ySpinBox->value())
        .arg(ui->widthSpinBox->value())
        .arg(ui->heightSpinBox->value())
        .arg(shortest(fps))
        .arg(ui->showRegionCheckBox->isChecked() ? 1 : 0)
        .arg(ui->drawMouseCheckBox->isChecked() ? 1 : 0)
        .arg(ui->positionComboBox->currentIndex() - 1);
}

Mlt::Producer* X11grabWidget::newProducer(Mlt::Profile& profile)
{
    // Sets the capture size and 25 fps on a profile that is not explicit. This must precede
    // resource() below, which takes its rate from the profile.
    if (!profile.is_explicit()) {
        profile.set_width(ui->widthSpinBox->value());
        profile.set_height(ui->heightSpinBox->value());
        profile.set_sample_aspect(1, 1);
        profile.set_progressive(1);
        profile.set_colorspace(709);
        profile.set_frame_rate(25, 1);
        CaptureSource::followProfile();
    }
    const QString url = resource(profile.fps());
    auto* p = new Mlt::Producer(profile, url.toLatin1().constData());
    if (p->is_valid()) {
        // joinAudio's result replaces p, so the settings below are put on the joined producer.
        p = CaptureSource::joinAudio(profile, p, m_audioWidget);
    } else {
        // The invalid producer is freed and a colour producer takes its place, so a producer is
        // returned either way.
        delete p;
        p = new Mlt::Producer(profile, "color:");
        // The loader shows this panel again for the address that failed.
        p->set("resource", url.toLatin1().constData());
        p->set("error", 1);
    }
    // The preset contains no "resource", so inheriting it does not overwrite the address stored
    // for a failed capture.
    Mlt::Properties settings = getPreset();
    p->inherit(settings);
    CaptureSource::markLive(*p);
    return p;
}

Mlt::Properties X11grabWidget::getPreset() const
{
    Mlt::Properties p;
    p.set("display", ui->lineEdit->text().toLatin1().constData());
    p.set("xpos", ui->xSpinBox->value());
    p.set("ypos", ui->ySpinBox->value());
    p.set("width", ui->widthSpinBox->value());
    p.set("height", ui->heightSpinBox->value());
    p.set("show_region", ui->showRegionCheckBox->isChecked() ? 1 : 0);
    p.set("draw_mouse", ui->drawMouseCheckBox->isChecked() ? 1 : 0);
    // Same shift as in the address; loadPreset adds the one back.
    p.set("follow_mouse", ui->positionComboBox->currentIndex() - 1);
    p.set("audio_ix", ui->audioComboBox->currentIndex());
    p.set("_kadrion:bgcapture", 1);
    return p;
}

void X11grabWidget::loadPreset(Mlt::Properties& p)
{
    // A Windows capture names no X display and numbers its audio inputs otherwise.
    const bool windows = QByteArray(p.get("resource")).startsWith("gdigrab:");
    if (!windows)
        ui->lineEdit->setText(QString::fromLatin1(p.get("display")));
    // These names are missing from sources that state them just in the address; setProducer fills
    // them in beforehand, as a missing number would read as 0.
    ui->xSpinBox->setValue(p.get_int("xpos"));
    ui->ySpinBox->setValue(p.get_int("ypos"));
    ui->widthSpinBox->setValue(p.get_int("width"));
    ui->heightSpinBox->setValue(p.get_int("height"));
    ui->showRegionCheckBox->setChecked(p.get_int("show_region"));
    ui->drawMouseCheckBox->setChecked(p.get_int("draw_mouse"));
    // Entry 1 is the fixed position. A Windows source is put there so that its X and Y values
    // apply and can be edited; otherwise a stored 0 also gives entry 1.
    ui->positionComboBox->setCurrentIndex(windows ? 1 : p.get_int("follow_mouse") + 1);
    on_positionComboBox_activated(ui->positionComboBox->currentIndex());
    const int audio = windows ? 0 : p.get_int("audio_ix");
    // Rebuilds the audio panel when the choice differs or its panel is missing, which keeps the
    // entries of a panel that already fits.
    if (audio != ui->audioComboBox->currentIndex() || (audio > 0 && !m_audioWidget)) {
        ui->audioComboBox->setCurrentIndex(audio);
        on_audioComboBox_activated(ui->audioComboBox->currentIndex());
    }
}

// "x11grab:<display>+<x>,<y>?name=value&...": what the address says and the source's
// own properties do not.
void X11grabWidget::readAddress(const QString& resource, Mlt::Properties& p)
{
    if (!resource.startsWith(QLatin1String("x11grab:")))
        return;
    // 8 is the length of "x11grab:". From "x11grab::0.0+10,20?video_size=1280x720" this leaves
    // ":0.0+10,20?video_size=1280x720", which fills display :0.0, position 10,20 and size 1280 x
    // 720.
    const QString rest = resource.mid(8);
    const int query = rest.indexOf('?');
    // Without a '?' the index is -1, and left(-1) returns the whole string.
    const QString where = rest.left(query);
    const int plus = where.lastIndexOf('+');
    // Properties already present win over the address, and empty values are skipped, so a part the
    // address lacks stays unset.
    auto fill = [&p](const char* name, const QString& value) {
        if (!p.property_exists(name) && !value.isEmpty())
            p.set(name, value.toUtf8().constData());
    };
    // No '+' means that the whole text names the display and no origin is given.
    fill("display", plus < 0 ? where : where.left(plus));
    if (plus >= 0) {
        // value() returns an empty string past the end of the list, so "+10" without a comma fills
        // xpos alone.
        const QStringList origin = where.mid(plus + 1).split(',');
        fill("xpos", origin.value(0));
        fill("ypos", origin.value(1));
    }
    const QUrlQuery options(query < 0 ? QString() : rest.mid(query + 1));
    // Separate width and height options take precedence over the two halves of video_size.
    const QStringList size = options.queryItemValue("video_size").split('x');
    fill("width", options.hasQueryItem("width") ? options.queryItemValue("width") : size.value(0));
    fill("height", options.hasQueryItem("height") ? options.queryItemValue("height") : size.value(1));
    for (const char* name : {"show_region", "draw_mouse", "follow_mouse"})
        fill(name, options.queryItemValue(QString::fromLatin1(name)));
}

void X11grabWidget::setProducer(Mlt::Producer* producer)
{
    ui->applyButton->show();
    if (!producer)
        return;
    // A scratch copy: values read from the address go to the form without being written to the
    // producer. The producer's properties are copied first because readAddress fills just the
    // gaps.
    Mlt::Properties shown;
    shown.inherit(*producer);
    readAddress(QString::fromUtf8(producer->get("resource")), shown);
    loadPreset(shown);
    const QString source = QString::fromUtf8(producer->get("resource"));
    // The notice is meant for Windows sources; showing any other source hides it again.
    ui->unavailableLabel->setVisible(source.startsWith(QLatin1String("gdigrab:")));
    ui->unavailableLabel->setText(
        tr("The Windows screen capture %1 is not available here; Apply captures this region of the X11 screen.")
            .arg(source));
}

void X11grabWidget::on_positionComboBox_activated(int index)
{
    // The coordinates can be typed for entry 1, the fixed position, where follow_mouse is 0.
    ui->xSpinBox->setEnabled(index == 1);
    ui->ySpinBox->setEnabled(index == 1);
}

void X11grabWidget::on_audioComboBox_activated(int index)
{
    // Removes the panel of the previous choice first, so at most one is in the layout; the new one
    // is a child of this widget.
    delete m_audioWidget;
    m_audioWidget = CaptureSource::makeAudioPanel(index, this);
    if (m_audioWidget)
        ui->audioLayout->addWidget(m_audioWidget);
}

void X11grabWidget::on_preset_selected(void* p)
{
    // Presets arrive as an owned object, freed here after loading.
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void X11grabWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}

void X11grabWidget::on_applyButton_clicked()
{
    // Apply makes an X11 capture, so the notice about a Windows source no longer holds.
    ui->unavailableLabel->hide();
    CaptureSource::restart(this, this, [this](Mlt::Producer* p) { emit producerChanged(p); });
}
