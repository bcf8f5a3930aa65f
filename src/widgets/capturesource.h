#ifndef CAPTURESOURCE_H
#define CAPTURESOURCE_H

#include <functional>

class QWidget;
class AbstractProducerWidget;

namespace Mlt {
class Producer;
class Profile;
}

// What the live capture panels share: the audio input beside a video capture,
// the marks of a live source and the restart of the player's capture.
namespace CaptureSource {

// The audio sub-panel of an audio list entry (1 PulseAudio, 2 JACK, 3 ALSA);
// null for "None" and any other index.
QWidget* makeAudioPanel(int index, QWidget* parent);

// The video capture alone or, with an audio sub-panel, a tractor of the video on
// track 0 and the audio on track 1. Takes the video producer; the caller owns
// the result. An audio input the engine cannot open is left out, so the
// capture still plays.
Mlt::Producer* joinAudio(Mlt::Profile& profile, Mlt::Producer* video, QWidget* audioPanel);

// After a panel gave the project profile the capture's size and rate, the
// player's preview follows it at the scale the user set.
void followProfile();

// Marks a live source: never seekable, started by the capture job.
void markLive(Mlt::Producer& producer);

// Puts a new capture from the panel in place of the player's: the player closes
// its producer, the panel lets go of its own and announces none, events run,
// then the new one is held, played and announced. False when the panel was
// deleted while the events ran; nothing more is done then.
bool restart(QWidget* panel, AbstractProducerWidget* source,
             const std::function<void(Mlt::Producer*)>& announce);

} // namespace CaptureSource

#endif
