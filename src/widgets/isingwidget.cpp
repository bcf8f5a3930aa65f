#include "isingwidget.h"
#include "ui_isingwidget.h"

#include "dialspinner.h"
#include "util.h"

IsingWidget::IsingWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::IsingWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

IsingWidget::~IsingWidget()
{
    delete ui;
}

Mlt::Producer* IsingWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "frei0r.ising0r");
    Mlt::Properties preset = getPreset();
    p->inherit(preset);
    const QByteArray title = ui->nameLabel->text().toUtf8();
    p->set("kadrion:caption", title.constData());
    p->set("kadrion:detail", title.constData());
    return p;
}

Mlt::Properties IsingWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("0", DialSpinner::text(ui->tempSpinner).constData());
    properties.set("1", DialSpinner::text(ui->borderGrowthSpinner).constData());
    properties.set("2", DialSpinner::text(ui->spontGrowthSpinner).constData());
    return properties;
}

void IsingWidget::loadPreset(Mlt::Properties& properties)
{
    ui->tempSpinner->setValue(properties.get_double("0"));
    ui->borderGrowthSpinner->setValue(properties.get_double("1"));
    ui->spontGrowthSpinner->setValue(properties.get_double("2"));
}

void IsingWidget::onDialChanged(const char* property, int value, QDoubleSpinBox* spinner)
{
    if (DialSpinner::apply(m_producer, property, value, spinner))
        emit producerChanged(m_producer);
}

void IsingWidget::on_tempDial_valueChanged(int value)
{
    onDialChanged("0", value, ui->tempSpinner);
}

void IsingWidget::on_tempSpinner_valueChanged(double value)
{
    ui->tempDial->setValue(DialSpinner::dialValue(value));
}

void IsingWidget::on_borderGrowthDial_valueChanged(int value)
{
    onDialChanged("1", value, ui->borderGrowthSpinner);
}

void IsingWidget::on_borderGrowthSpinner_valueChanged(double value)
{
    ui->borderGrowthDial->setValue(DialSpinner::dialValue(value));
}

void IsingWidget::on_spontGrowthDial_valueChanged(int value)
{
    onDialChanged("2", value, ui->spontGrowthSpinner);
}

void IsingWidget::on_spontGrowthSpinner_valueChanged(double value)
{
    ui->spontGrowthDial->setValue(DialSpinner::dialValue(value));
}

void IsingWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void IsingWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
