/*
 * Builds a frei0r Lissajous generator from two ratio controls and keeps their values as presets.
 * Reading and writing the controls is left to one pairs object, which newProducer reaches through
 * getPreset, so a preset and a producer made at the same moment carry the same parameters.
 */
#include "lissajouswidget.h"
#include "ui_lissajouswidget.h"

#include "dialspinnerpairs.h"
#include "util.h"

LissajousWidget::LissajousWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::LissajousWidget)
{
    ui->setupUi(this);
    // Comes after setupUi, which creates the controls, and before getPreset, which reads through
    // this object. The keys are the frei0r parameter indexes.
    m_dials = new DialSpinnerPairs(this, this,
                                   {
                                       {"0", ui->xratioDial, ui->xratioSpinner},
                                       {"1", ui->yratioDial, ui->yratioSpinner},
                                   });
    connect(m_dials, &DialSpinnerPairs::producerChanged, this, &LissajousWidget::producerChanged);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    // Taken while the controls still hold their starting values, so these become the default
    // preset.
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
    return m_dials->preset();
}

void LissajousWidget::loadPreset(Mlt::Properties& properties)
{
    m_dials->load(properties);
}

void LissajousWidget::on_preset_selected(void* p)
{
    auto* properties = static_cast<Mlt::Properties*>(p);
    loadPreset(*properties);
    // This slot owns the properties it receives and frees them after loading.
    delete properties;
}

void LissajousWidget::on_preset_saveClicked()
{
    ui->preset->savePreset(getPreset());
}
