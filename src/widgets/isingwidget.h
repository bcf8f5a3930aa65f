/*
 * Panel whose controls can be turned into a new generator, or saved and restored as a preset.
 */
#ifndef ISINGWIDGET_H
#define ISINGWIDGET_H

#include <QWidget>

class DialSpinnerPairs;

#include "abstractproducerwidget.h"

namespace Ui {
class IsingWidget;
}

// A frei0r Ising model generator with its temperature and growth rates.
class IsingWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit IsingWidget(QWidget* parent = nullptr);
    ~IsingWidget() override;

    // Allocates a new producer on each call from the present state of the controls; the panel
    // keeps no pointer to it.
    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    Ui::IsingWidget* ui;
    // Set in the constructor; getPreset and loadPreset use it unchecked.
    DialSpinnerPairs* m_dials;
};

#endif
