#include "lissajouswidget.h"
#include "ui_lissajouswidget.h"

#include "dialspinner.h"
#include "util.h"

LissajousWidget::LissajousWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::LissajousWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

LissajousWidget::~LissajousWidget()
{
    delete ui;
}

Mlt::Producer* LissajousWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "frei0r.lissajous0r");
    Mlt::Properties preset = getPreset();
    p->inherit(preset);
    const QByteArray title = ui->nameLabel->text().toUtf8();
    p->set("kadrion:caption", title.constData());
    p->set("kadrion:detail", title.constData());
    return p;
}

Mlt::Properties LissajousWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("0", DialSpinner::text(ui->xratioSpinner).constData());
    properties.set("1", DialSpinner::text(ui->yratioSpinner).constData());
    return properties;
}

void LissajousWidget::loadPreset(Mlt::Properties& properties)
{
    ui->xratioSpinner->setValue(properties.get_double("0"));
    ui->yratioSpinner->setValue(properties.get_double("1"));
}

void LissajousWidget::onDialChanged(const char* property, int value, QDoubleSpinBox* spinner)
{
    if (DialSpinner::apply(m_producer, property, value, spinner))
        emit producerChanged(m_producer);
}

void LissajousWidget::on_xratioDial_valueChanged(int value)
{
    onDialChanged("0", value, ui->xratioSpinner);
}

void LissajousWidget::on_xratioSpinner_valueChanged(double value)
{
    ui->xratioDial->setValue(DialSpinner::dialValue(value));
}

void LissajousWidget::on_yratioDial_valueChanged(int value)
{
    onDialChanged("1", value, ui->yratioSpinner);
}

void LissajousWidget::on_yratioSpinner_valueChanged(double value)
{
    ui->yratioDial->setValue(DialSpinner::dialValue(value));
}

void LissajousWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void LissajousWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
