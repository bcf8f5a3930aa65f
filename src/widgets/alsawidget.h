#ifndef ALSAWIDGET_H
#define ALSAWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class AlsaWidget;
}

// Audio captured from an ALSA PCM device.
class AlsaWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit AlsaWidget(QWidget* parent = nullptr);
    ~AlsaWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    Mlt::Properties getPreset() const override;
    void loadPreset(Mlt::Properties& properties) override;
    // Shows the Apply button and the source's settings; the panel holds nothing.
    void setProducer(Mlt::Producer* producer) override;

    // The capture address of the fields.
    QString resource() const;

private slots:
    void on_preset_selected(void* p);
    void on_preset_saveClicked();
    void on_applyButton_clicked();

private:
    QString device() const;

    Ui::AlsaWidget* ui;
};

#endif
