/*
 * Builds a frei0r Ising generator from three pairs of dial and spinner, and saves or restores the
 * same values as presets. One pairs object holds the link between controls and parameters, so new
 * producers, saved presets and loaded presets agree on the keys, and its change signal is passed
 * on as the panel's own.
 */
#include "isingwidget.h"
#include "ui_isingwidget.h"

#include "dialspinnerpairs.h"
#include "util.h"

IsingWidget::IsingWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::IsingWidget)
{
    ui->setupUi(this);
    // Needs the widgets that setupUi creates, and must exist before getPreset is called below. The
    // keys are the frei0r parameter indexes.
    m_dials = new DialSpinnerPairs(this, this,
                                   {
                                       {"0", ui->tempDial, ui->tempSpinner},
                                       {"1", ui->borderGrowthDial, ui->borderGrowthSpinner},
                                       {"2", ui->spontGrowthDial, ui->spontGrowthSpinner},
                                   });
    connect(m_dials, &DialSpinnerPairs::producerChanged, this, &IsingWidget::producerChanged);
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
    return m_dials->preset();
}

void IsingWidget::loadPreset(Mlt::Properties& properties)
{
    m_dials->load(properties);
}

void IsingWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    // The untyped pointer hands over ownership, so the properties are freed here once the controls
    // have taken their values.
    delete properties;
}

void IsingWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
