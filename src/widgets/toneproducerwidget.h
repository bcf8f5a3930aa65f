/*
 * Declares a form that serves both as a factory for new tone producers and as an editor of an
 * existing one; the spin box slots feed the editor side, and presets pass through the same fields.
 */
#ifndef TONEPRODUCERWIDGET_H
#define TONEPRODUCERWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class ToneProducerWidget;
}

// The engine's sine tone generator: frequency and level.
class ToneProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit ToneProducerWidget(QWidget* parent = nullptr);
    ~ToneProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    // Emitted after a value was written to the producer, not while none is set.
    void modified();

private slots:
    void on_frequencySpinBox_valueChanged(int value);
    void on_levelSpinBox_valueChanged(int value);
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    QString detail() const;
    void changeProperty(const char* name, int value);
    Ui::ToneProducerWidget* ui;
};

#endif
