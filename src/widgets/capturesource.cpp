/*
 * Builds and restarts live capture sources. An audio panel's input can be joined to a video
 * producer as a second track, and a restart closes the player, drops the old producer, then builds
 * and plays a new one. Panels are told through the announce callback, first with null and then
 * with the producer.
 */
#include "capturesource.h"

#include "abstractproducerwidget.h"
#include "alsawidget.h"
#include "jackproducerwidget.h"
#include "logger.h"
#include "mltcontroller.h"
#include "pulseaudiowidget.h"
#include "settings.h"

#include <QCoreApplication>
#include <QPointer>

#include <Mlt.h>

namespace CaptureSource {

QWidget* makeAudioPanel(int index, QWidget* parent)
{
    switch (index) {
    case 1:
        return new PulseAudioWidget(parent);
    case 2:
        return new JackProducerWidget(parent);
    case 3:
        return new AlsaWidget(parent);
    default:
        return nullptr;
    }
}

// Takes over the video producer: the caller gets it back unchanged when there is no usable audio,
// or a new producer in its place.
Mlt::Producer* joinAudio(Mlt::Profile& profile, Mlt::Producer* video, QWidget* audioPanel)
{
    auto* source = dynamic_cast<AbstractProducerWidget*>(audioPanel);
    if (!video || !video->is_valid() || !source)
        return video;
    Mlt::Producer* audio = source->newProducer(profile);
    if (!audio || !audio->is_valid()) {
        LOG_WARNING() << "the audio input" << (audio ? audio->get("resource") : "") << "cannot be opened;"
                      << "capturing video only";
        delete audio;
        return video;
    }
    Mlt::Tractor tractor;
    tractor.set("_profile", profile.get_profile(), 0);
    tractor.set_track(*video, 0);
    tractor.set_track(*audio, 1);
    // The tractor keeps its own references to both tracks, so these wrappers can go.
    delete video;
    delete audio;
    return new Mlt::Producer(tractor);
}

void followProfile()
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    mlt.updatePreviewProfile();
    mlt.setPreviewScale(KadrionSettings::singleton().playerPreviewScale());
}

void markLive(Mlt::Producer& producer)
{
    producer.set("force_seekable", 0);
    producer.set("_kadrion:bgcapture", 1);
}

bool restart(QWidget* panel, AbstractProducerWidget* source,
             const std::function<void(Mlt::Producer*)>& announce)
{
    QPointer<QWidget> alive(panel);
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    mlt.close();
    source->holdProducer(nullptr);
    announce(nullptr);
    // Lets pending events, including those the null announcement caused, run before the device is
    // opened again. They may delete the panel, and source with it.
    QCoreApplication::processEvents();
    if (!alive)
        return false;
    Mlt::Producer* producer = source->newProducer(mlt.profile());
    // Held as it is: showing its values again would rebuild the audio sub-panel.
    source->holdProducer(producer);
    if (mlt.setProducer(producer) != 0) {
        // The controller deleted what it refused.
        source->holdProducer(nullptr);
        // True tells that the panel still exists, not that capture has started.
        return true;
    }
    mlt.play(1.0);
    announce(producer);
    return true;
}

} // namespace CaptureSource
