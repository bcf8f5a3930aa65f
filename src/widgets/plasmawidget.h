#ifndef PLASMAWIDGET_H
#define PLASMAWIDGET_H

#include <QWidget>

class QDoubleSpinBox;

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
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_speed1Dial_valueChanged(int value);
    void on_speed1Spinner_valueChanged(double value);
    void on_speed2Dial_valueChanged(int value);
    void on_speed2Spinner_valueChanged(double value);
    void on_speed3Dial_valueChanged(int value);
    void on_speed3Spinner_valueChanged(double value);
    void on_speed4Dial_valueChanged(int value);
    void on_speed4Spinner_valueChanged(double value);
    void on_move1Dial_valueChanged(int value);
    void on_move1Spinner_valueChanged(double value);
    void on_move2Dial_valueChanged(int value);
    void on_move2Spinner_valueChanged(double value);
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    void onDialChanged(const char* property, int value, QDoubleSpinBox* spinner);
    Ui::PlasmaWidget* ui;
};

#endif
