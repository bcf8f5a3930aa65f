/*
 * Declares a panel that builds a counter from its controls, loads and saves them as presets, and
 * edits a held producer in place as the user changes them.
 */
#ifndef COUNTPRODUCERWIDGET_H
#define COUNTPRODUCERWIDGET_H

#include "abstractproducerwidget.h"

#include <QWidget>

namespace Ui {
class CountProducerWidget;
}

// The panel of the engine's "count" producer: a counter with optional beeps
// and a film-leader clock.
class CountProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit CountProducerWidget(QWidget* parent = nullptr);
    ~CountProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;

signals:
    void producerChanged(Mlt::Producer* producer);
    // Emitted before producerChanged when the user changed the length; play is passed as false.
    void producerReopened(bool play);

private slots:
    void on_directionCombo_activated(int index);
    void on_styleCombo_activated(int index);
    void on_soundCombo_activated(int index);
    void on_backgroundCombo_activated(int index);
    void on_dropCheckBox_clicked(bool checked);
    void on_durationSpinBox_editingFinished();
    // Receives a Mlt::Properties as a void pointer and deletes it after loading.
    void on_preset_selected(void* properties);
    void on_preset_saveClicked();

private:
    QString detail() const;
    // Needs a held producer, since it writes to m_producer unchecked.
    void setComboProperty(const char* name, const class QComboBox* combo);

    Ui::CountProducerWidget* ui;
};

#endif
