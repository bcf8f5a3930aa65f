/*
 * Lets the user set the period of a blip and flash generator and builds the producer for it. The
 * spin box holds the value: new producers, presets and the detail text all read it. A change, by
 * hand or from a preset, reaches the held producer through the spin box's slot, which then
 * announces it.
 */
#include "blipproducerwidget.h"
#include "ui_blipproducerwidget.h"

#include "util.h"

BlipProducerWidget::BlipProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::BlipProducerWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
    // Called directly because no change signal has come yet, and the suffix has to match the
    // starting value.
    on_periodSpinBox_valueChanged(ui->periodSpinBox->value());
}

BlipProducerWidget::~BlipProducerWidget()
{
    delete ui;
}

QString BlipProducerWidget::detail() const
{
    return tr("Period: %1s").arg(ui->periodSpinBox->value());
}

Mlt::Producer* BlipProducerWidget::newProducer(Mlt::Profile& profile)
{
    // The caller receives a new producer and has to own it.
    auto* p = new Mlt::Producer(profile, "blipflash:");
    p->set("period", ui->periodSpinBox->value());
    // Marks the generator seekable for the player.
    p->set("force_seekable", 1);
    p->set("kadrion:caption", ui->nameLabel->text().toUtf8().constData());
    p->set("kadrion:detail", detail().toUtf8().constData());
    return p;
}

Mlt::Properties BlipProducerWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("period", ui->periodSpinBox->value());
    return properties;
}

void BlipProducerWidget::loadPreset(Mlt::Properties& properties)
{
    // A different value triggers the slot, which updates the held producer; an equal one triggers
    // nothing. The detail text is built afterwards so that it describes the loaded period.
    ui->periodSpinBox->setValue(properties.get_int("period"));
    properties.set("kadrion:detail", detail().toUtf8().constData());
}

void BlipProducerWidget::on_periodSpinBox_valueChanged(int value)
{
    ui->periodSpinBox->setSuffix(tr(" second(s)", nullptr, value));
    if (!m_producer)
        return;
    m_producer->set("period", value);
    m_producer->set("kadrion:detail", detail().toUtf8().constData());
    emit producerChanged(m_producer);
}

void BlipProducerWidget::on_preset_selected(void* p)
{
    // The preset arrives as an untyped pointer that this slot owns and must delete.
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void BlipProducerWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
