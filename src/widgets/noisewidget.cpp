/*
 * Builds a noise producer in the caller's profile and labels it with the panel's title; no form
 * value shapes it.
 */
#include "noisewidget.h"
#include "ui_noisewidget.h"

#include "util.h"

NoiseWidget::NoiseWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NoiseWidget)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
}

NoiseWidget::~NoiseWidget()
{
    delete ui;
}

Mlt::Producer* NoiseWidget::newProducer(Mlt::Profile& profile)
{
    auto* p = new Mlt::Producer(profile, "noise:");
    // Named so that the bytes outlive both set calls below.
    const QByteArray title = ui->nameLabel->text().toUtf8();
    p->set("kadrion:caption", title.constData());
    p->set("kadrion:detail", title.constData());
    return p;
}
