#ifndef LISSAJOUSWIDGET_H
#define LISSAJOUSWIDGET_H

#include <QWidget>

class QDoubleSpinBox;

#include "abstractproducerwidget.h"

namespace Ui {
class LissajousWidget;
}

// A frei0r Lissajous figure generator with its two ratios.
class LissajousWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit LissajousWidget(QWidget* parent = nullptr);
    ~LissajousWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_xratioDial_valueChanged(int value);
    void on_xratioSpinner_valueChanged(double value);
    void on_yratioDial_valueChanged(int value);
    void on_yratioSpinner_valueChanged(double value);
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    void onDialChanged(const char* property, int value, QDoubleSpinBox* spinner);
    Ui::LissajousWidget* ui;
};

#endif
