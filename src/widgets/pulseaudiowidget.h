/*
 * Declares a source panel that hands out its capture through the overridden newProducer.
 */
#ifndef PULSEAUDIOWIDGET_H
#define PULSEAUDIOWIDGET_H

#include <QWidget>

#include "abstractproducerwidget.h"

namespace Ui {
class PulseAudioWidget;
}

// Audio captured from the PulseAudio server's default source.
class PulseAudioWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit PulseAudioWidget(QWidget* parent = nullptr);
    ~PulseAudioWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;

private:
    // Allocated by the constructor, deleted by the destructor.
    Ui::PulseAudioWidget* ui;
};

#endif
