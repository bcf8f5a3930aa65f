/*
 * Declares the panel that turns a combo choice into a test pattern, by creating a producer or
 * editing the one it holds.
 */
#ifndef COLORBARSWIDGET_H
#define COLORBARSWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class ColorBarsWidget;
}

// A frei0r test pattern of colour bars; the chosen pattern names the source.
class ColorBarsWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit ColorBarsWidget(QWidget* parent = nullptr);
    ~ColorBarsWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    // Emitted after the held producer was changed in place, with that same producer.
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_comboBox_activated(int index);

private:
    // Owned by the panel and deleted in its destructor.
    Ui::ColorBarsWidget* ui;
};

#endif
