/*
 * Panel that makes a generator from two ratios and can store or recall them as a preset.
 */
#ifndef LISSAJOUSWIDGET_H
#define LISSAJOUSWIDGET_H

#include <QWidget>

class DialSpinnerPairs;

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

    // Returns a newly allocated producer that the panel does not hold on to, so later changes to
    // the controls do not reach it from here.
    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    Ui::LissajousWidget* ui;
    // Assigned in the constructor after the form is built; the preset methods rely on it without a
    // check.
    DialSpinnerPairs* m_dials;
};

#endif
