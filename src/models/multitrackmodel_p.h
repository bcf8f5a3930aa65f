#ifndef MULTITRACKMODEL_P_H
#define MULTITRACKMODEL_P_H

// Shared by the files of MultitrackModel's implementation only.

#include <QScopedPointer>

#include <Mlt.h>

#include "mltcontroller.h"
#include "models/producerfromtext.h"

namespace MultitrackShared {

// The program's fade filters by kind, in the order they are looked up.
inline const char* const kFadeIns[] = {"fadeInVolume", "fadeInBrightness", "fadeInMovit"};
inline const char* const kFadeOuts[] = {"fadeOutVolume", "fadeOutBrightness", "fadeOutMovit"};

inline Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

inline Mlt::Profile& profile()
{
    return mlt().profile();
}

inline void clearData(Mlt::Properties& properties, const char* name)
{
    properties.set(name, static_cast<void*>(nullptr), 0);
}

inline void detachFilter(Mlt::Producer& producer, const char* name)
{
    QScopedPointer<Mlt::Filter> filter(Mlt::Controller::getFilter(name, &producer));
    if (filter && filter->is_valid())
        producer.detach(*filter);
}

inline Mlt::Producer* producerFromText(const char* xml)
{
    return ::producerFromText(profile(), QByteArray(xml));
}

// A copy of a producer with its own filters, made through its MLT XML.
inline Mlt::Producer* copyOf(Mlt::Producer& producer)
{
    return producerFromText(mlt().XML(&producer).toUtf8().constData());
}

// The engine's insert is an append and a move followed by a third walk over the
// whole playlist; the append and the move alone leave the playlist the same.
inline void insertEntry(Mlt::Playlist& playlist, Mlt::Producer& producer, int row, int in, int out)
{
    const int count = playlist.count();
    playlist.append(producer, in, out);
    if (row < count)
        playlist.move(count, row);
}

// New points for an entry's cut without the walk the engine's resize makes: the
// playlist takes them up at its next change, which must follow.
inline void setPointsQuietly(Mlt::Playlist& playlist, Mlt::Producer& cut, int in, int out)
{
    mlt_events_block(cut.get_properties(), playlist.get_playlist());
    cut.set_in_and_out(in, out);
    mlt_events_unblock(cut.get_properties(), playlist.get_playlist());
}

inline void insertBlankEntry(Mlt::Playlist& playlist, int row, int out)
{
    const int count = playlist.count();
    playlist.blank(out);
    if (row < count)
        playlist.move(count, row);
}

// Every blank of a playlist is a cut of the playlist's own blank producer: one
// pointer to compare, where the engine's blank test looks two names up.
inline bool isBlankEntry(mlt_playlist playlist, int row)
{
    mlt_producer cut = mlt_playlist_get_clip(playlist, row);
    return cut && mlt_producer_cut_parent(cut) == &playlist->blank;
}

// A clip whose sound is switched off, as Detach Audio leaves the video clip.
inline bool hasNoSound(Mlt::Producer& producer)
{
    return producer.property_exists("audio_index") && producer.get_int("audio_index") == -1;
}

} // namespace MultitrackShared

#endif
