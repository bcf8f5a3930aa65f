#include "plasmawidget.h"
#include "ui_plasmawidget.h"

#include "dialspinner.h"
#include "util.h"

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
    properties.set("0", DialSpinner::text(ui->speed1Spinner).constData());
    properties.set("1", DialSpinner::text(ui->speed2Spinner).constData());
    properties.set("2", DialSpinner::text(ui->speed3Spinner).constData());
    properties.set("3", DialSpinner::text(ui->speed4Spinner).constData());
    properties.set("4", DialSpinner::text(ui->move1Spinner).constData());
    properties.set("5", DialSpinner::text(ui->move2Spinner).constData());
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
    if (DialSpinner::apply(m_producer, property, value, spinner))
        emit producerChanged(m_producer);
}

void PlasmaWidget::on_speed1Dial_valueChanged(int value)
{
    onDialChanged("0", value, ui->speed1Spinner);
}

void PlasmaWidget::on_speed1Spinner_valueChanged(double value)
{
    ui->speed1Dial->setValue(DialSpinner::dialValue(value));
}

void PlasmaWidget::on_speed2Dial_valueChanged(int value)
{
    onDialChanged("1", value, ui->speed2Spinner);
}

void PlasmaWidget::on_speed2Spinner_valueChanged(double value)
{
    ui->speed2Dial->setValue(DialSpinner::dialValue(value));
}

void PlasmaWidget::on_speed3Dial_valueChanged(int value)
{
    onDialChanged("2", value, ui->speed3Spinner);
}

void PlasmaWidget::on_speed3Spinner_valueChanged(double value)
{
    ui->speed3Dial->setValue(DialSpinner::dialValue(value));
}

void PlasmaWidget::on_speed4Dial_valueChanged(int value)
{
    onDialChanged("3", value, ui->speed4Spinner);
}

void PlasmaWidget::on_speed4Spinner_valueChanged(double value)
{
    ui->speed4Dial->setValue(DialSpinner::dialValue(value));
}

void PlasmaWidget::on_move1Dial_valueChanged(int value)
{
    onDialChanged("4", value, ui->move1Spinner);
}

void PlasmaWidget::on_move1Spinner_valueChanged(double value)
{
    ui->move1Dial->setValue(DialSpinner::dialValue(value));
}

void PlasmaWidget::on_move2Dial_valueChanged(int value)
{
    onDialChanged("5", value, ui->move2Spinner);
}

void PlasmaWidget::on_move2Spinner_valueChanged(double value)
{
    ui->move2Dial->setValue(DialSpinner::dialValue(value));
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
