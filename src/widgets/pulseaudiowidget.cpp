/*
 * Creates a PulseAudio capture producer with a fixed caption, taking nothing from the form.
 */
#include "pulseaudiowidget.h"
#include "ui_pulseaudiowidget.h"

#include "util.h"

PulseAudioWidget::PulseAudioWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::PulseAudioWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label, QPalette::Window);
}

PulseAudioWidget::~PulseAudioWidget()
{
    delete ui;
}

Mlt::Producer* PulseAudioWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "pulse:default?name=Kadrion");
    // MLT leaves properties with a leading underscore out of the XML it saves.
    p->set("_kadrion:bgcapture", 1);
    p->set("kadrion:caption", "PulseAudio");
    return p;
}
