/*
 * Turns six dial and spin box pairs into the parameters of a frei0r plasma producer. Reading and
 * writing values both go through m_dials, so new producers, saved presets and loaded presets share
 * one mapping from parameter name to control.
 */
#include "plasmawidget.h"
#include "ui_plasmawidget.h"

#include "dialspinnerpairs.h"
#include "util.h"

PlasmaWidget::PlasmaWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::PlasmaWidget)
{
    ui->setupUi(this);
    m_dials = new DialSpinnerPairs(this, this,
                                   {
                                       {"0", ui->speed1Dial, ui->speed1Spinner},
                                       {"1", ui->speed2Dial, ui->speed2Spinner},
                                       {"2", ui->speed3Dial, ui->speed3Spinner},
                                       {"3", ui->speed4Dial, ui->speed4Spinner},
                                       {"4", ui->move1Dial, ui->move1Spinner},
                                       {"5", ui->move2Dial, ui->move2Spinner},
                                   });
    connect(m_dials, &DialSpinnerPairs::producerChanged, this, &PlasmaWidget::producerChanged);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    // getPreset reads m_dials, so the pairs must exist before the defaults can be taken from them.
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
    // Copies the current dial values onto the producer, so the local preset may go out of scope
    // afterwards.
    p->inherit(preset);
    const QByteArray title = ui->nameLabel->text().toUtf8();
    p->set("kadrion:caption", title.constData());
    p->set("kadrion:detail", title.constData());
    return p;
}

Mlt::Properties PlasmaWidget::getPreset() const
{
    return m_dials->preset();
}

void PlasmaWidget::loadPreset(Mlt::Properties& properties)
{
    m_dials->load(properties);
}

// The untyped pointer must be a heap-allocated Mlt::Properties; this slot takes ownership and
// deletes it once the dials are loaded.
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
