#ifndef NOISEWIDGET_H
#define NOISEWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class NoiseWidget;
}

// The engine's video and audio noise generator; it has nothing to set.
class NoiseWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit NoiseWidget(QWidget* parent = nullptr);
    ~NoiseWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;

private:
    Ui::NoiseWidget* ui;
};

#endif
