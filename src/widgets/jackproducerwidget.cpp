/*
 * Makes a JACK capture producer with a fixed caption; no form value goes into it.
 */
#include "jackproducerwidget.h"
#include "ui_jackproducerwidget.h"

#include "util.h"

JackProducerWidget::JackProducerWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::JackProducerWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->label_2, QPalette::Window);
}

JackProducerWidget::~JackProducerWidget()
{
    delete ui;
}

Mlt::Producer* JackProducerWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "jack:Kadrion");
    // MLT leaves properties with a leading underscore out of saved XML, so this mark lasts only
    // for the session.
    p->set("_kadrion:bgcapture", 1);
    p->set("kadrion:caption", "JACK");
    return p;
}
