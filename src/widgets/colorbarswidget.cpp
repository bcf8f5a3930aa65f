/*
 * Builds and edits a frei0r test pattern clip from a single combo box. The combo index is the
 * pattern number: newProducer stores it as parameter "0", and getPreset and loadPreset carry it
 * under the same name. The item's text becomes both caption and detail. newProducer makes a fresh
 * producer from the combo, while the slot edits the producer the panel already holds and then
 * announces it.
 */
#include "colorbarswidget.h"
#include "ui_colorbarswidget.h"

#include "mltcontroller.h"
#include "util.h"

namespace {

const int kSmpteBars = 4;

// The pattern's pixel-aspect parameter for the usual sample aspect ratios.
bool aspectParameter(const Mlt::Profile& profile, double& value)
{
    struct Entry {
        int num;
        int den;
        double value;
    };
    static const Entry table[] = {
        {16, 15, 0.14285918370262432}, {64, 45, 0.28571836740524864}, {8, 9, 0.42857755110787293},
        {32, 27, 0.5714367348104973},  {4, 3, 0.7142959185131216},
    };
    for (const Entry& e : table) {
        // Both numbers must match as they stand, without reducing the fraction: 16:15 gives the
        // first row, while square pixels (1:1) match none and leave value untouched.
        if (profile.sample_aspect_num() == e.num && profile.sample_aspect_den() == e.den) {
            value = e.value;
            return true;
        }
    }
    return false;
}

} // namespace

ColorBarsWidget::ColorBarsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ColorBarsWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_2, QPalette::Window);
    ui->comboBox->setCurrentIndex(kSmpteBars);
}

ColorBarsWidget::~ColorBarsWidget()
{
    delete ui;
}

Mlt::Producer* ColorBarsWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "frei0r.test_pat_B");
    p->set("0", ui->comboBox->currentIndex());
    double aspect = 0.0;
    // Without a matching row "1" stays unset and the plugin's own default applies.
    if (aspectParameter(profile, aspect))
        p->set("1", aspect);
    Mlt::Controller::singleton().setDurationFromDefault(p);
    const QByteArray name = ui->comboBox->currentText().toUtf8();
    p->set("kadrion:caption", name.constData());
    p->set("kadrion:detail", name.constData());
    return p;
}

Mlt::Properties ColorBarsWidget::getPreset() const
{
    Mlt::Properties properties;
    properties.set("0", ui->comboBox->currentIndex());
    return properties;
}

void ColorBarsWidget::loadPreset(Mlt::Properties& properties)
{
    // Moves the combo only: activated is emitted for a user's choice, not for setCurrentIndex.
    ui->comboBox->setCurrentIndex(properties.get_int("0"));
}

void ColorBarsWidget::on_comboBox_activated(int index)
{
    if (!m_producer)
        return;
    m_producer->set("0", index);
    const QByteArray name = ui->comboBox->itemText(index).toUtf8();
    m_producer->set("kadrion:caption", name.constData());
    m_producer->set("kadrion:detail", name.constData());
    emit producerChanged(m_producer);
}
