/*
 * Turns the form's fields into a capture address and a live producer, and loads such settings back
 * into the form. newProducer first fits a profile that is not explicit, then opens the device,
 * joins the chosen audio input and stores the field values on the result. Those stored values are
 * what setProducer later reads through loadPreset. Apply starts the capture again and passes the
 * new producer on through producerChanged.
 */
#include "video4linuxwidget.h"
#include "ui_video4linuxwidget.h"

#include "capturesource.h"
#include "mltcontroller.h"
#include "settings.h"
#include "util.h"

#include <QLocale>

#include <Mlt.h>

Video4LinuxWidget::Video4LinuxWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::Video4LinuxWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_3, QPalette::Window);
    // Stays hidden until setProducer is called.
    ui->applyButton->hide();
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

Video4LinuxWidget::~Video4LinuxWidget()
{
    delete ui;
}

QString Video4LinuxWidget::resource() const
{
    // 640 x 480 at 29.97 with the other fields at their first values ends in
    // "?width=640&height=480&framerate=29.97".
    QString url = QStringLiteral("video4linux2:%1?width=%2&height=%3")
                      .arg(ui->v4lLineEdit->text())
                      .arg(ui->v4lWidthSpinBox->value())
                      .arg(ui->v4lHeightSpinBox->value());
    // A rate of 0 is left out of the address. The shortest form writes 29.97 without trailing
    // binary noise, yet reads back as the same number.
    const double fps = ui->v4lFramerateSpinBox->value();
    if (fps > 0)
        url += QStringLiteral("&framerate=") + QString::number(fps, 'g', QLocale::FloatingPointShortest);
    // The first entry stands for no explicit standard, and channel 0 is likewise left out.
    if (ui->v4lStandardCombo->currentIndex() > 0)
        url += QStringLiteral("&standard=") + ui->v4lStandardCombo->currentText();
    if (ui->v4lChannelSpinBox->value() > 0)
        url += QStringLiteral("&channel=%1").arg(ui->v4lChannelSpinBox->value());
    return url;
}

void Video4LinuxWidget::fitProfile(Mlt::Profile& profile) const
{
    const int width = ui->v4lWidthSpinBox->value();
    const int height = ui->v4lHeightSpinBox->value();
    // A capture size equal to a DV format takes that format's pixel shape, scan mode, colour space
    // and rate, and the rate field is ignored. 720 x 576 matches dv_pal and becomes 25 fps with
    // non-square pixels.
    for (const char* name : {"dv_ntsc", "dv_pal"}) {
        Mlt::Profile dv(name);
        if (dv.width() == width && dv.height() == height) {
            profile.set_width(width);
            profile.set_height(height);
            profile.set_sample_aspect(dv.sample_aspect_num(), dv.sample_aspect_den());
            profile.set_progressive(dv.progressive());
            profile.set_colorspace(dv.colorspace());
            profile.set_frame_rate(dv.frame_rate_num(), dv.frame_rate_den());
            return;
        }
    }
    // Other sizes get square pixels and progressive scan: 640 x 480 matches neither DV size and
    // lands here.
    profile.set_width(width);
    profile.set_height(height);
    profile.set_sample_aspect(1, 1);
    profile.set_progressive(1);
    profile.set_colorspace(601);
    // A rate of 0 means the device's own; the profile keeps a usable one then.
    const int rate = int(ui->v4lFramerateSpinBox->value() * 10000);
    if (rate > 0)
        profile.set_frame_rate(rate, 10000);
}

Mlt::Producer* Video4LinuxWidget::newProducer(Mlt::Profile& profile)
{
    // An explicit profile is left untouched. Otherwise it has to be fitted before the producer is
    // created on it, and followProfile runs once the new values are in place.
    if (!profile.is_explicit()) {
        fitProfile(profile);
        CaptureSource::followProfile();
    }
    // The device without any of the options, unlike resource().
    const QByteArray device = (QStringLiteral("video4linux2:") + ui->v4lLineEdit->text()).toUtf8();
    auto* p = new Mlt::Producer(profile, resource().toUtf8().constData());
    if (p->is_valid()) {
        // Noted before the join, whose result replaces p; everything set from here on must go to
        // the returned producer.
        const bool withAudio = m_audioWidget;
        p = CaptureSource::joinAudio(profile, p, m_audioWidget);
        if (withAudio)
            p->set("resource1", device.constData());
    } else {
        // A device that cannot be opened gives a colour producer marked with "error". It still
        // receives the settings below, so the form can be filled from it.
        delete p;
        p = new Mlt::Producer(profile, "color:");
        p->set("resource1", device.constData());
        p->set("error", 1);
    }
    // Has to come after the join or the fallback, so that the final producer carries the values,
    // and before "framerate" is cleared, because the preset contains it even when it is 0.
    Mlt::Properties settings = getPreset();
    p->inherit(settings);
    // The device's own rate is meant then.
    if (ui->v4lFramerateSpinBox->value() <= 0)
        p->Mlt::Properties::clear("framerate");
    CaptureSource::markLive(*p);
    p->set("kadrion:caption", "Video4Linux");
    return p;
}

Mlt::Properties Video4LinuxWidget::getPreset() const
{
    Mlt::Properties p;
    p.set("device", ui->v4lLineEdit->text().toUtf8().constData());
    p.set("width", ui->v4lWidthSpinBox->value());
    p.set("height", ui->v4lHeightSpinBox->value());
    p.set("framerate", ui->v4lFramerateSpinBox->value());
    p.set("standard", ui->v4lStandardCombo->currentText().toLatin1().constData());
    p.set("channel", ui->v4lChannelSpinBox->value());
    // Just the index of the audio choice; the audio panel's own fields are not part of the preset.
    p.set("audio_ix", ui->v4lAudioComboBox->currentIndex());
    return p;
}

void Video4LinuxWidget::loadPreset(Mlt::Properties& p)
{
    ui->v4lLineEdit->setText(QString::fromUtf8(p.get("device")));
    ui->v4lWidthSpinBox->setValue(p.get_int("width"));
    ui->v4lHeightSpinBox->setValue(p.get_int("height"));
    ui->v4lFramerateSpinBox->setValue(p.get_double("framerate"));
    // A standard that the combo does not list keeps the current selection.
    const int standard = ui->v4lStandardCombo->findText(QString::fromLatin1(p.get("standard")));
    if (standard >= 0)
        ui->v4lStandardCombo->setCurrentIndex(standard);
    ui->v4lChannelSpinBox->setValue(p.get_int("channel"));
    const int audio = p.get_int("audio_ix");
    // An unchanged choice with its panel in place is left alone, because rebuilding would discard
    // what was entered there. The second test covers an index already selected whose panel was
    // never made.
    if (audio != ui->v4lAudioComboBox->currentIndex() || (audio > 0 && !m_audioWidget)) {
        ui->v4lAudioComboBox->setCurrentIndex(audio);
        // Setting the index from code does not emit activated, so the slot is called directly.
        on_v4lAudioComboBox_activated(ui->v4lAudioComboBox->currentIndex());
    }
}

void Video4LinuxWidget::setProducer(Mlt::Producer* producer)
{
    // Shown even for a null producer, in which case the fields keep their values.
    ui->applyButton->show();
    if (producer)
        loadPreset(*producer);
}

void Video4LinuxWidget::on_v4lAudioComboBox_activated(int index)
{
    // The QPointer becomes null on deletion, so a null result below simply leaves the form without
    // an audio panel.
    delete m_audioWidget;
    m_audioWidget = CaptureSource::makeAudioPanel(index, this);
    if (m_audioWidget)
        ui->audioLayout->addWidget(m_audioWidget);
}

void Video4LinuxWidget::on_preset_selected(void* p)
{
    // The slot takes ownership of the object behind the pointer.
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void Video4LinuxWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}

void Video4LinuxWidget::on_applyButton_clicked()
{
    // The producer handed to the callback leaves the panel through producerChanged.
    CaptureSource::restart(this, this, [this](Mlt::Producer* p) { emit producerChanged(p); });
}
