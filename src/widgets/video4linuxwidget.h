#ifndef VIDEO4LINUXWIDGET_H
#define VIDEO4LINUXWIDGET_H

#include <QPointer>
#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class Video4LinuxWidget;
}

// A Video4Linux camera or TV tuner captured live, with an optional audio input.
class Video4LinuxWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit Video4LinuxWidget(QWidget* parent = nullptr);
    ~Video4LinuxWidget() override;

    // Adapts a profile that is not explicit to the capture size and rate.
    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;
    // Shows the Apply button and the source's settings; the panel holds only
    // what its own Apply made.
    void setProducer(Mlt::Producer* producer) override;

    // The capture address of the fields.
    QString resource() const;

signals:
    void producerChanged(Mlt::Producer* producer);

private slots:
    void on_v4lAudioComboBox_activated(int index);
    void on_preset_selected(void* p);
    void on_preset_saveClicked();
    void on_applyButton_clicked();

private:
    void fitProfile(Mlt::Profile& profile) const;

    Ui::Video4LinuxWidget* ui;
    QPointer<QWidget> m_audioWidget;
};

#endif
