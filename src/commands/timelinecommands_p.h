#ifndef TIMELINECOMMANDS_P_H
#define TIMELINECOMMANDS_P_H

// Shared by the files of the timeline commands only.

#include <QScopedPointer>
#include <QByteArray>
#include <QString>
#include <QUndoCommand>

#include <memory>

#include <Mlt.h>

#include "mltcontroller.h"
#include "commands/undohelper.h"
#include "models/multitrackmodel.h"
#include "settings.h"

namespace Timeline {

inline Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

// A track row within the model's tracks; 0 when there are none.
inline int clampedRow(MultitrackModel& model, int row)
{
    const int count = model.rowCount();
    return count > 0 ? qBound(0, row, count - 1) : 0;
}

inline bool rippleAllTracks()
{
    return KadrionSettings::singleton().timelineRippleAllTracks();
}

// The playlist of a track row; null when there is none.
inline std::unique_ptr<Mlt::Playlist> trackPlaylist(MultitrackModel& model, int row)
{
    if (!model.tractor() || row < 0 || row >= model.trackList().size())
        return nullptr;
    QScopedPointer<Mlt::Producer> track(model.tractor()->track(model.trackList().at(row).mlt_index));
    if (!track || !track->is_valid())
        return nullptr;
    std::unique_ptr<Mlt::Playlist> playlist(new Mlt::Playlist(*track));
    return playlist->is_valid() ? std::move(playlist) : nullptr;
}

// The clip an XML text makes on the project profile; null when it makes none.
Mlt::Producer* producerFromXml(const QString& xml);

// The clip to place: the given one, or, when its proxy is already made, the
// clip opened again on the proxy (kept in `reopened`).
Mlt::Producer& withProxy(Mlt::Producer& clip, std::unique_ptr<Mlt::Producer>& reopened);

// Marks a clip a command puts on the timeline, with the command's tag.
extern const char* const kAddedBy;
QByteArray addedTag(const QUndoCommand* command);
// The clips marked with the tag, as they are now: the MLT XML of the clip, or of a
// playlist of them in timeline order; empty when there are none. Given the entries
// (x = index, y = track row) the clips can only be among, only those are read.
QString clipsAddedXml(MultitrackModel& model, const QByteArray& tag, const QVector<QPoint>* added = nullptr);

// Undoes the edit `done` recorded and keeps in `redo` a snapshot taken around
// that undo, so the redo after it puts back the timeline as the edit left it:
// doing the model calls again does not always give the same timeline.
void undoKeepingRedo(MultitrackModel& model, UndoHelper& done, std::unique_ptr<UndoHelper>& redo);
// Puts back what the last such undo took away; false when there is no snapshot of it.
bool redoFromSnapshot(std::unique_ptr<UndoHelper>& redo);

} // namespace Timeline

#endif
