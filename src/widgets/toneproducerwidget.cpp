/*
 * Builds the engine's "tone:" producer from two spin boxes and keeps an existing producer in step
 * with them. Before a producer is set, edits change only the form, and newProducer reads it later.
 * Afterwards each change goes through changeProperty, which writes the value, renews the detail
 * text and emits modified.
 */
#include "toneproducerwidget.h"
#include "ui_toneproducerwidget.h"

#include "util.h"

ToneProducerWidget::ToneProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ToneProducerWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    // The form's initial values become the default preset, so this has to run before anything
    // alters the spin boxes.
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

ToneProducerWidget::~ToneProducerWidget()
{
    delete ui;
}

QString ToneProducerWidget::detail() const
{
    // 440 and -20 give "Tone: 440Hz -20dB" in the untranslated text.
    return tr("Tone: %1Hz %2dB").arg(ui->frequencySpinBox->value()).arg(ui->levelSpinBox->value());
}

Mlt::Producer* ToneProducerWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "tone:");
    p->set("frequency", ui->frequencySpinBox->value());
    p->set("level", ui->levelSpinBox->value());
    p->set("kadrion:caption", ui->nameLabel->text().toUtf8().constData());
    p->set("kadrion:detail", detail().toUtf8().constData());
    return p;
}

Mlt::Properties ToneProducerWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("frequency", ui->frequencySpinBox->value());
    properties.set("level", ui->levelSpinBox->value());
    return properties;
}

void ToneProducerWidget::loadPreset(Mlt::Properties& properties)
{
    // setValue emits valueChanged when the number differs, so with a producer set each of these
    // lines may also write to it and emit modified.
    ui->frequencySpinBox->setValue(properties.get_int("frequency"));
    ui->levelSpinBox->setValue(properties.get_int("level"));
    // Written to the argument, which may be a producer itself: its detail text then matches the
    // values just loaded.
    properties.set("kadrion:detail", detail().toUtf8().constData());
}

void ToneProducerWidget::changeProperty(const char* name, int value)
{
    if (!m_producer)
        return;
    m_producer->set(name, value);
    // detail() reads the spin boxes, which already hold the new value when their valueChanged
    // signal arrives.
    m_producer->set("kadrion:detail", detail().toUtf8().constData());
    emit modified();
}

void ToneProducerWidget::on_frequencySpinBox_valueChanged(int value)
{
    changeProperty("frequency", value);
}

void ToneProducerWidget::on_levelSpinBox_valueChanged(int value)
{
    changeProperty("level", value);
}

void ToneProducerWidget::on_preset_selected(void* p)
{
    // The pointer carries a Properties object that this slot owns, so it is deleted once the
    // fields are loaded.
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void ToneProducerWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
