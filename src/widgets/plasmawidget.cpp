#include "plasmawidget.h"
#include "ui_plasmawidget.h"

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

PlasmaWidget::PlasmaWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::PlasmaWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    ui->preset->saveDefaultPreset(getPreset());
    ui->preset->loadPresets();
}

PlasmaWidget::~PlasmaWidget()
{
    delete ui;
}

Mlt::Producer* PlasmaWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "frei0r.plasma");
    Mlt::Properties preset = getPreset();
    p->inherit(preset);
    const QByteArray title = ui->nameLabel->text().toUtf8();
    p->set("kadrion:caption", title.constData());
    p->set("kadrion:detail", title.constData());
    return p;
}

Mlt::Properties PlasmaWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("0", spinnerText(ui->speed1Spinner).constData());
    properties.set("1", spinnerText(ui->speed2Spinner).constData());
    properties.set("2", spinnerText(ui->speed3Spinner).constData());
    properties.set("3", spinnerText(ui->speed4Spinner).constData());
    properties.set("4", spinnerText(ui->move1Spinner).constData());
    properties.set("5", spinnerText(ui->move2Spinner).constData());
    return properties;
}

void PlasmaWidget::loadPreset(Mlt::Properties& properties)
{
    ui->speed1Spinner->setValue(properties.get_double("0"));
    ui->speed2Spinner->setValue(properties.get_double("1"));
    ui->speed3Spinner->setValue(properties.get_double("2"));
    ui->speed4Spinner->setValue(properties.get_double("3"));
    ui->move1Spinner->setValue(properties.get_double("4"));
    ui->move2Spinner->setValue(properties.get_double("5"));
}

void PlasmaWidget::onDialChanged(const char* property, int value, QDoubleSpinBox* spinner)
{
    if (m_producer) {
        m_producer->set(property, value / 100.0);
        emit producerChanged(m_producer);
    }
    // Setting an equal value would still reformat the text being typed.
    if (qAbs(spinner->value() - value / 100.0) > 0.001)
        spinner->setValue(value / 100.0);
}

void PlasmaWidget::on_speed1Dial_valueChanged(int value)
{
    onDialChanged("0", value, ui->speed1Spinner);
}

void PlasmaWidget::on_speed1Spinner_valueChanged(double value)
{
    ui->speed1Dial->setValue(dialValue(value));
}

void PlasmaWidget::on_speed2Dial_valueChanged(int value)
{
    onDialChanged("1", value, ui->speed2Spinner);
}

void PlasmaWidget::on_speed2Spinner_valueChanged(double value)
{
    ui->speed2Dial->setValue(dialValue(value));
}

void PlasmaWidget::on_speed3Dial_valueChanged(int value)
{
    onDialChanged("2", value, ui->speed3Spinner);
}

void PlasmaWidget::on_speed3Spinner_valueChanged(double value)
{
    ui->speed3Dial->setValue(dialValue(value));
}

void PlasmaWidget::on_speed4Dial_valueChanged(int value)
{
    onDialChanged("3", value, ui->speed4Spinner);
}

void PlasmaWidget::on_speed4Spinner_valueChanged(double value)
{
    ui->speed4Dial->setValue(dialValue(value));
}

void PlasmaWidget::on_move1Dial_valueChanged(int value)
{
    onDialChanged("4", value, ui->move1Spinner);
}

void PlasmaWidget::on_move1Spinner_valueChanged(double value)
{
    ui->move1Dial->setValue(dialValue(value));
}

void PlasmaWidget::on_move2Dial_valueChanged(int value)
{
    onDialChanged("5", value, ui->move2Spinner);
}

void PlasmaWidget::on_move2Spinner_valueChanged(double value)
{
    ui->move2Dial->setValue(dialValue(value));
}

void PlasmaWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    delete properties;
}

void PlasmaWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
