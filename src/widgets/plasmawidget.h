/*
 * Declares a generator panel whose values live in its controls: producers and presets are read
 * from them on request.
 */
#ifndef PLASMAWIDGET_H
#define PLASMAWIDGET_H

#include <QWidget>

class DialSpinnerPairs;

#include "abstractproducerwidget.h"

namespace Ui {
class PlasmaWidget;
}

// A frei0r plasma generator; each parameter is a dial paired with a spin box.
class PlasmaWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit PlasmaWidget(QWidget* parent = nullptr);
    ~PlasmaWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    // Relayed from the signal of the same name on m_dials.
    void producerChanged(Mlt::Producer* producer);

private slots:
    // Takes ownership of p, which must point to Mlt::Properties.
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    Ui::PlasmaWidget* ui;
    DialSpinnerPairs* m_dials;
};

#endif
