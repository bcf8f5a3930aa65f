/*
 * Creates and edits a counter clip. Each combo item carries the engine's value as data beside its
 * translated text: presets and producers exchange the data, and the text serves for display and
 * detail(). setLength keeps length, in and out in step. The option slots write one property to the
 * held producer and announce it, while a new duration also stops the player, reports a reopening
 * and seeks to the start.
 */
#include "countproducerwidget.h"
#include "ui_countproducerwidget.h"

#include "mltcontroller.h"
#include "util.h"

#include <cmath>

namespace {

// The engine's clock time text of a frame count at the profile's rate.
QByteArray clockText(mlt_profile profile, int frames)
{
    Mlt::Properties converter;
    // A bare Properties knows no frame rate, so the profile is lent to it; size 0 and no
    // destructor leave its ownership with the caller.
    converter.set("_profile", profile, 0);
    // Copied into a QByteArray because the returned text belongs to converter, which ends with
    // this function. At 25 fps, 250 frames give "00:00:10.000".
    return QByteArray(converter.frames_to_time(frames, mlt_time_clock));
}

// "length" as frames; time texts of properties without a profile (preset
// files) are read at the project's rate.
int lengthFrames(Mlt::Properties& properties)
{
    // Properties that carry a profile, such as a producer's, can convert the time text themselves.
    if (properties.get_data("_profile"))
        return properties.get_int("length");
    Mlt::Properties converter;
    converter.set("_profile", Mlt::Controller::singleton().profile().get_profile(), 0);
    converter.set("length", properties.get("length"));
    return converter.get_int("length");
}

void setLength(Mlt::Properties& properties, mlt_profile profile, int frames)
{
    properties.set("length", clockText(profile, frames).constData());
    // "out" is the last frame, counted in: 250 frames run from 0 to 249.
    properties.set("out", frames - 1);
    properties.set("in", 0);
}

void selectData(QComboBox* combo, const char* value)
{
    // When no item carries the value, findData returns -1 and the combo shows no selection.
    combo->setCurrentIndex(combo->findData(QString::fromLatin1(value), Qt::UserRole,
                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

CountProducerWidget::CountProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CountProducerWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);

    ui->directionCombo->addItem(tr("Down"), QString("down"));
    ui->directionCombo->addItem(tr("Up"), QString("up"));
    ui->styleCombo->addItem(tr("Seconds"), QString("seconds"));
    ui->styleCombo->addItem(tr("Seconds + 1"), QString("seconds+1"));
    ui->styleCombo->addItem(tr("Frames"), QString("frames"));
    ui->styleCombo->addItem(tr("Timecode"), QString("timecode"));
    ui->styleCombo->addItem(tr("Clock"), QString("clock"));
    ui->soundCombo->addItem(tr("2-Pop"), QString("2pop"));
    ui->soundCombo->addItem(tr("Silent"), QString("silent"));
    ui->soundCombo->addItem(tr("Frame 0"), QString("frame0"));
    ui->backgroundCombo->addItem(tr("Clock"), QString("clock"));
    ui->backgroundCombo->addItem(tr("None"), QString("none"));
    for (QComboBox* combo :
         {ui->directionCombo, ui->styleCombo, ui->soundCombo, ui->backgroundCombo})
        combo->setCurrentIndex(0);
    ui->dropCheckBox->setChecked(true);
    // Ten seconds in whole frames: 29.97 fps gives 299.7, rounded to 300.
    ui->durationSpinBox->setValue(
        int(std::lround(Mlt::Controller::singleton().profile().fps() * 10.0)));

    // getPreset reads the widgets, so they must all have their starting values before the default
    // preset is saved.
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

CountProducerWidget::~CountProducerWidget()
{
    delete ui;
}

QString CountProducerWidget::detail() const
{
    return tr("Count: %1 %2").arg(ui->directionCombo->currentText(),
                                  ui->styleCombo->currentText());
}

// Callers check m_producer first. The item data is stored, not the translated text.
void CountProducerWidget::setComboProperty(const char* name, const QComboBox* combo)
{
    m_producer->set(name, combo->currentData().toString().toLatin1().constData());
}

Mlt::Producer* CountProducerWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "count:");
    if (!p->is_valid())
        return p;
    Mlt::Properties preset = getPreset();
    // Only the named options are copied. The preset's length was worked out at the project's rate,
    // so setLength writes it anew for the profile passed in.
    p->pass_list(preset, "direction style sound background drop");
    setLength(*p, profile.get_profile(), ui->durationSpinBox->value());
    p->set("kadrion:caption", ui->nameLabel->text().toUtf8().constData());
    p->set("kadrion:detail", detail().toUtf8().constData());
    return p;
}

Mlt::Properties CountProducerWidget::getPreset() const
{
    Mlt::Properties p;
    p.set("direction", ui->directionCombo->currentData().toString().toLatin1().constData());
    p.set("style", ui->styleCombo->currentData().toString().toLatin1().constData());
    p.set("sound", ui->soundCombo->currentData().toString().toLatin1().constData());
    p.set("background", ui->backgroundCombo->currentData().toString().toLatin1().constData());
    p.set("drop", ui->dropCheckBox->isChecked() ? 1 : 0);
    setLength(p, Mlt::Controller::singleton().profile().get_profile(), ui->durationSpinBox->value());
    return p;
}

void CountProducerWidget::loadPreset(Mlt::Properties& properties)
{
    // Properties without a direction or a style are not taken as a counter preset, and nothing
    // changes.
    if (!properties.get("direction") || !properties.get("style"))
        return;
    selectData(ui->directionCombo, properties.get("direction"));
    selectData(ui->styleCombo, properties.get("style"));
    selectData(ui->soundCombo, properties.get("sound"));
    selectData(ui->backgroundCombo, properties.get("background"));
    ui->dropCheckBox->setChecked(properties.get_int("drop") != 0);
    if (properties.get("length"))
        ui->durationSpinBox->setValue(lengthFrames(properties));
    if (m_producer) {
        m_producer->pass_list(properties, "direction style sound background drop");
        // The length is taken back from the spin box, so a value it limited to its range is what
        // the producer gets, written at the producer's own rate.
        setLength(*m_producer, m_producer->get_profile(), ui->durationSpinBox->value());
        m_producer->set("kadrion:detail", detail().toUtf8().constData());
        emit producerChanged(m_producer);
    }
}

// activated is emitted for a user's choice only, so the setCurrentIndex calls in loadPreset do not
// run this slot and the preset is announced once.
void CountProducerWidget::on_directionCombo_activated(int)
{
    if (!m_producer)
        return;
    setComboProperty("direction", ui->directionCombo);
    m_producer->set("kadrion:detail", detail().toUtf8().constData());
    emit producerChanged(m_producer);
}

void CountProducerWidget::on_styleCombo_activated(int)
{
    if (!m_producer)
        return;
    setComboProperty("style", ui->styleCombo);
    m_producer->set("kadrion:detail", detail().toUtf8().constData());
    emit producerChanged(m_producer);
}

void CountProducerWidget::on_soundCombo_activated(int)
{
    if (!m_producer)
        return;
    // Sound is not part of detail(), which names only direction and style, so the detail text
    // stays.
    setComboProperty("sound", ui->soundCombo);
    emit producerChanged(m_producer);
}

void CountProducerWidget::on_backgroundCombo_activated(int)
{
    if (!m_producer)
        return;
    setComboProperty("background", ui->backgroundCombo);
    emit producerChanged(m_producer);
}

// clicked, unlike toggled, is not emitted by setChecked, so loading a preset does not come through
// here.
void CountProducerWidget::on_dropCheckBox_clicked(bool checked)
{
    if (!m_producer)
        return;
    m_producer->set("drop", checked ? 1 : 0);
    emit producerChanged(m_producer);
}

void CountProducerWidget::on_durationSpinBox_editingFinished()
{
    // editingFinished also comes when the field merely loses focus; an unchanged length must not
    // reopen the clip. get_int turns the stored time text into frames for the comparison.
    if (!m_producer || m_producer->get_int("length") == ui->durationSpinBox->value())
        return;
    setLength(*m_producer, m_producer->get_profile(), ui->durationSpinBox->value());
    // Playback stops before the new length is announced. The seek comes last, since the old
    // position may lie past the new end: frame 240 no longer exists once 250 frames are cut to
    // 125.
    Mlt::Controller::singleton().stop();
    emit producerReopened(false);
    emit producerChanged(m_producer);
    Mlt::Controller::singleton().seek(0);
}

void CountProducerWidget::on_preset_selected(void* p)
{
    // The slot owns the properties behind the pointer; loadPreset only borrows them, so they are
    // deleted afterwards.
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void CountProducerWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
