/*
 * Declares a panel that is both a Qt widget and a source of producers, with its settings open to
 * presets.
 */
#ifndef BLIPPRODUCERWIDGET_H
#define BLIPPRODUCERWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class BlipProducerWidget;
}

// The engine's blip and flash generator for checking audio/video sync.
class BlipProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit BlipProducerWidget(QWidget* parent = nullptr);
    ~BlipProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    // Sent after the held producer itself has been altered, not for a new one.
    void producerChanged(Mlt::Producer* producer);

private slots:
    // Qt connects these slots by name, so renaming one or its form object breaks the connection.
    void on_periodSpinBox_valueChanged(int value);
    void on_preset_selected(void* p);
    void on_preset_saveClicked();

private:
    QString detail() const;
    Ui::BlipProducerWidget* ui;
};

#endif
