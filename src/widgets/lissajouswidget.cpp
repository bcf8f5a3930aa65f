#include "lissajouswidget.h"
#include "ui_lissajouswidget.h"

#include "util.h"

namespace {

// The engine reads numbers in the C locale whatever the interface shows.
QByteArray spinnerText(const QDoubleSpinBox* spinner)
{
    return QByteArray::number(spinner->value(), 'f', spinner->decimals());
}

// Rounded, not truncated: 0.29 * 100 is a hair below 29.
int dialValue(double spinnerValue)
{
    return qRound(spinnerValue * 100.0);
}

} // namespace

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
    properties.set("0", spinnerText(ui->xratioSpinner).constData());
    properties.set("1", spinnerText(ui->yratioSpinner).constData());
    return properties;
}

void LissajousWidget::loadPreset(Mlt::Properties& properties)
{
    ui->xratioSpinner->setValue(properties.get_double("0"));
    ui->yratioSpinner->setValue(properties.get_double("1"));
}

void LissajousWidget::onDialChanged(const char* property, int value, QDoubleSpinBox* spinner)
{
    if (m_producer) {
        m_producer->set(property, value / 100.0);
        emit producerChanged(m_producer);
    }
    // Setting an equal value would still reformat the text being typed.
    if (qAbs(spinner->value() - value / 100.0) > 0.001)
        spinner->setValue(value / 100.0);
}

void LissajousWidget::on_xratioDial_valueChanged(int value)
{
    onDialChanged("0", value, ui->xratioSpinner);
}

void LissajousWidget::on_xratioSpinner_valueChanged(double value)
{
    ui->xratioDial->setValue(dialValue(value));
}

void LissajousWidget::on_yratioDial_valueChanged(int value)
{
    onDialChanged("1", value, ui->yratioSpinner);
}

void LissajousWidget::on_yratioSpinner_valueChanged(double value)
{
    ui->yratioDial->setValue(dialValue(value));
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
