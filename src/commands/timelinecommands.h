#ifndef TIMELINECOMMANDS_H
#define TIMELINECOMMANDS_H

#include <QMap>
#include <QString>
#include <QUndoCommand>

#include <memory>

#include <Mlt.h>

#include "commands/timelineselection.h"
#include "commands/undohelper.h"
#include "models/multitrackmodel.h"

class LongUiTask;

// Every edit of the timeline is one of these on the window's undo stack. They
// keep rows, clip indexes, frames and clips as MLT XML, never model indexes, and
// change the timeline only through the model; most record an UndoHelper
// snapshot around the model's operation and undo by it.
namespace Timeline {

// The window's one undo stack merges by id alone: these follow the media bin's
// ids (Playlist::MergeId), so no timeline command meets a bin command's id.
enum MergeId {
    TrimClipInId = 100,
    TrimClipOutId,
    FadeInId,
    FadeOutId,
    TrimTransitionInId,
    TrimTransitionOutId,
    AddTransitionByTrimInId,
    AddTransitionByTrimOutId
};

// Holds the timeline dock's selection changes back for one undo or redo step
// and the events it causes.
class SelectionBlockGuard
{
public:
    explicit SelectionBlockGuard(TimelineSelection& selection);
    ~SelectionBlockGuard();

private:
    TimelineSelection& m_selection;
};

// Clip edits

class AppendCommand : public QUndoCommand
{
public:
    AppendCommand(MultitrackModel& model, int trackIndex, const QString& xml, bool skipProxy = false,
                  QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    // True while an append waits for its producer; another append then refuses.
    static bool isBuilding();

private:
    void appendEach(Mlt::Producer& producer, LongUiTask& task);
    void takeBack(LongUiTask& task);

    MultitrackModel& m_model;
    int m_trackIndex;
    QString m_xml;
    UndoHelper m_undoHelper;
    bool m_skipProxy;
    bool m_done = false;
};

// Places the clip an XML text makes at a position of a track, or each clip of
// a playlist (files dropped together) as one step.
class PlaceCommand : public QUndoCommand
{
public:
    void redo() override;
    void undo() override;

protected:
    PlaceCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek,
                 QUndoCommand* parent);
    // Puts one clip at a position; notify is false for all but the clip placed last.
    virtual void place(Mlt::Producer& clip, int position, bool seek, bool notify) = 0;
    // True when a playlist's clips all go to the same position, last first.
    virtual bool stacksAtOnePosition() const = 0;
    // Places a playlist's clips; false when none stays placed (a cancel).
    virtual bool placeAll(Mlt::Playlist& playlist, LongUiTask& task);
    virtual bool cancellable() const { return false; }
    // Places the clips one by one; false when a cancel stopped it.
    bool placeEach(Mlt::Playlist& playlist, LongUiTask& task);

    MultitrackModel& m_model;
    int m_trackIndex;
    int m_position;

private:
    QString m_xml;
    UndoHelper m_undoHelper;
    bool m_seek;
    bool m_done = false;
};

class InsertCommand : public PlaceCommand
{
public:
    InsertCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek = true,
                  QUndoCommand* parent = nullptr);

private:
    void place(Mlt::Producer& clip, int position, bool seek, bool notify) override;
    bool stacksAtOnePosition() const override { return true; }
    bool placeAll(Mlt::Playlist& playlist, LongUiTask& task) override;
    bool cancellable() const override { return true; }

    bool m_rippleAllTracks;
};

class OverwriteCommand : public PlaceCommand
{
public:
    OverwriteCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek = true,
                     QUndoCommand* parent = nullptr);

private:
    void place(Mlt::Producer& clip, int position, bool seek, bool notify) override;
    bool stacksAtOnePosition() const override { return false; }
    bool cancellable() const override { return true; }
};

// An edit of one clip the model makes in one call, undone by its snapshot.
class ClipSnapshotCommand : public QUndoCommand
{
public:
    void redo() override;
    void undo() override;

protected:
    ClipSnapshotCommand(MultitrackModel& model, int trackIndex, int clipIndex, int hints, QUndoCommand* parent);
    virtual void apply() = 0;

    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;

private:
    UndoHelper m_undoHelper;
};

class LiftCommand : public ClipSnapshotCommand
{
public:
    LiftCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent = nullptr);

private:
    void apply() override;
};

class RemoveCommand : public ClipSnapshotCommand
{
public:
    RemoveCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent = nullptr);

private:
    void apply() override;

    bool m_rippleAllTracks;
};

class MergeCommand : public ClipSnapshotCommand
{
public:
    MergeCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent = nullptr);

private:
    void apply() override;
};

class SplitCommand : public ClipSnapshotCommand
{
public:
    SplitCommand(MultitrackModel& model, int trackIndex, int clipIndex, int position,
                 QUndoCommand* parent = nullptr);

private:
    void apply() override;

    int m_position;
};

class UpdateCommand : public QUndoCommand
{
public:
    UpdateCommand(TimelineSelection& timeline, int trackIndex, int clipIndex, int position,
                  QUndoCommand* parent = nullptr);
    void setXmlAfter(const QString& xml) { m_xmlAfter = xml; }
    int trackIndex() const { return m_trackIndex; }
    int clipIndex() const { return m_clipIndex; }
    int position() const { return m_position; }
    // A negative value keeps that one.
    void setPosition(int trackIndex, int clipIndex, int position);
    // Starts from the timeline as it is now, with the clip as it is now.
    void takeSnapshot();
    void redo() override;
    void undo() override;

private:

    TimelineSelection& m_timeline;
    int m_trackIndex;
    int m_clipIndex;
    int m_position;
    QString m_xmlAfter;
    bool m_isFirstRedo = true;
    UndoHelper m_undoHelper;
    bool m_done = false;
};

class ReplaceCommand : public QUndoCommand
{
public:
    ReplaceCommand(MultitrackModel& model, int trackIndex, int clipIndex, const QString& xml,
                   QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    QString m_xml;
    bool m_isFirstRedo = true;
    UndoHelper m_undoHelper;
    bool m_done = false;
    // The text is the replacing clip as an undo found it, its filters already copied.
    bool m_keptAsPlaced = false;
};

class DetachAudioCommand : public QUndoCommand
{
public:
    DetachAudioCommand(MultitrackModel& model, int trackIndex, int clipIndex, int position, const QString& xml,
                       QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    int freeAudioTrack(int length) const;

    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_position;
    int m_targetTrackIndex = -1;
    QString m_audioIndex;
    QString m_xml;
    UndoHelper m_undoHelper;
    bool m_trackAdded = false;
    bool m_done = false;
};

// Moves and trims

class MoveClipCommand : public QUndoCommand
{
public:
    MoveClipCommand(MultitrackModel& model, int trackDelta, bool ripple, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    // Key: the clip's start now (it only orders the clips); value: its cut,
    // carrying "_kadrion:playlistStart" = the start it moves to.
    QMultiMap<int, Mlt::Producer>& selection() { return m_selection; }

private:
    bool moveSingleRipple();
    bool shiftSingle();
    bool takeOut();
    struct Place;
    void takeOutOne(const Place& place, Mlt::ClipInfo& info);
    void putBack();

    MultitrackModel& m_model;
    int m_trackDelta;
    bool m_ripple;
    bool m_rippleAllTracks;
    UndoHelper m_undoHelper;
    QMultiMap<int, Mlt::Producer> m_selection;
    // Where the first redo took each clip from (track, index) and where it goes.
    struct Place
    {
        int track = -1;
        int clip = -1;
        int start = 0;
    };
    QList<Place> m_places;
    QMultiMap<int, Mlt::Producer> m_moved;
    bool m_redone = false;
    int m_start = -1;
    int m_trackIndex = -1;
    int m_clipIndex = -1;
    bool m_done = false;
    bool m_shifted = false;
};

// The base of the commands an interactive trim pushes: one edge on one track,
// and the snapshot the timeline dock took when the drag began.
class TrimCommand : public QUndoCommand
{
public:
    TrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool redo,
                QUndoCommand* parent = nullptr);
    void setUndoHelper(UndoHelper* helper);

protected:
    // A drag has already changed the timeline: the first redo only takes note.
    bool skipsFirstRedo();
    // With the drag's snapshot, an undo puts back the timeline as it was before
    // the drag, and the redo after it the timeline as the drag left it: exact,
    // where doing the model calls again is not. False without a snapshot.
    bool undoBySnapshot();
    bool redoBySnapshot();
    // A later drag merged into this one: true when both have a snapshot, which
    // then reaches to the later drag's end, or neither has.
    bool mergeSnapshot(const TrimCommand& later);

    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_delta;
    bool m_redo;
    std::unique_ptr<UndoHelper> m_undoHelper;
    std::unique_ptr<UndoHelper> m_redoHelper;
};

// A trim of one edge of one clip; drags of the same edge in the same direction,
// with the same ripple, merge into one step.
class ClipEdgeTrimCommand : public TrimCommand
{
public:
    ClipEdgeTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool ripple, bool redo,
                        QUndoCommand* parent);
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

protected:
    // The first redo of a drag only records what the drag did.
    bool recordDrag();
    void startSnapshot(int hints);

    bool m_ripple;
    bool m_rippleAllTracks;
};

class TrimClipInCommand : public ClipEdgeTrimCommand
{
public:
    TrimClipInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool ripple,
                      bool redo = true, QUndoCommand* parent = nullptr);
    void redo() override;
    int id() const override { return TrimClipInId; }
};

class TrimClipOutCommand : public ClipEdgeTrimCommand
{
public:
    TrimClipOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool ripple,
                       bool redo = true, QUndoCommand* parent = nullptr);
    void redo() override;
    int id() const override { return TrimClipOutId; }
};

// Fades and transitions

// Sets the fade at one end of a clip; adjustments of one fade merge into one step.
class FadeCommand : public QUndoCommand
{
public:
    FadeCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration, bool fadeIn,
                QUndoCommand* parent);
    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void apply(int duration);

    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_duration;
    int m_previous;
    bool m_fadeIn;
};

class FadeInCommand : public FadeCommand
{
public:
    FadeInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                  QUndoCommand* parent = nullptr);
    int id() const override { return FadeInId; }
};

class FadeOutCommand : public FadeCommand
{
public:
    FadeOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                   QUndoCommand* parent = nullptr);
    int id() const override { return FadeOutId; }
};

class AddTransitionCommand : public QUndoCommand
{
public:
    AddTransitionCommand(TimelineSelection& timeline, int trackIndex, int clipIndex, int position, bool ripple,
                         QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int transitionIndex() const { return m_transitionIndex; }

private:
    TimelineSelection& m_timeline;
    int m_trackIndex;
    int m_clipIndex;
    int m_position;
    int m_transitionIndex = -1;
    bool m_ripple;
    UndoHelper m_undoHelper;
    bool m_rippleAllTracks;
};

// Moves the in or the out edge of a transition between two clips.
class TransitionEdgeTrimCommand : public TrimCommand
{
public:
    TransitionEdgeTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool inEdge,
                              bool redo, QUndoCommand* parent);
    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void trim(int delta);
    void notify();

    bool m_inEdge;
    bool m_notify = false;
};

class TrimTransitionInCommand : public TransitionEdgeTrimCommand
{
public:
    TrimTransitionInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool redo = true,
                            QUndoCommand* parent = nullptr);
    int id() const override { return TrimTransitionInId; }
};

class TrimTransitionOutCommand : public TransitionEdgeTrimCommand
{
public:
    TrimTransitionOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool redo = true,
                             QUndoCommand* parent = nullptr);
    int id() const override { return TrimTransitionOutId; }
};

// A clip edge dragged over its neighbour makes a transition of the overlap;
// the delta is the trim of the clip that was dragged.
class AddTransitionByTrimCommand : public TrimCommand
{
public:
    AddTransitionByTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration, int trimDelta,
                               bool inEdge, bool redo, QUndoCommand* parent);
    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    int m_duration;
    bool m_inEdge;
    bool m_notify = false;
};

class AddTransitionByTrimInCommand : public AddTransitionByTrimCommand
{
public:
    AddTransitionByTrimInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                                 int trimDelta, bool redo = true, QUndoCommand* parent = nullptr);
    int id() const override { return AddTransitionByTrimInId; }
};

class AddTransitionByTrimOutCommand : public AddTransitionByTrimCommand
{
public:
    AddTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                                  int trimDelta, bool redo = true, QUndoCommand* parent = nullptr);
    int id() const override { return AddTransitionByTrimOutId; }
};

// A transition trimmed away gives its frames back to the clip beside it.
class RemoveTransitionByTrimCommand : public TrimCommand
{
public:
    RemoveTransitionByTrimCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool inEdge,
                                  bool redo, QUndoCommand* parent);
    void redo() override;
    void undo() override;

private:
    bool m_inEdge;
};

class RemoveTransitionByTrimInCommand : public RemoveTransitionByTrimCommand
{
public:
    RemoveTransitionByTrimInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                    bool redo = true, QUndoCommand* parent = nullptr);
};

class RemoveTransitionByTrimOutCommand : public RemoveTransitionByTrimCommand
{
public:
    RemoveTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                     bool redo = true, QUndoCommand* parent = nullptr);
};

// Tracks

class NameTrackCommand : public QUndoCommand
{
public:
    NameTrackCommand(MultitrackModel& model, int trackIndex, const QString& name, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    QString m_name;
    QString m_oldName;
};

class MuteTrackCommand : public QUndoCommand
{
public:
    MuteTrackCommand(MultitrackModel& model, int trackIndex, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    bool m_oldValue;
};

class HideTrackCommand : public QUndoCommand
{
public:
    HideTrackCommand(MultitrackModel& model, int trackIndex, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    bool m_oldValue;
};

class CompositeTrackCommand : public QUndoCommand
{
public:
    CompositeTrackCommand(MultitrackModel& model, int trackIndex, bool value, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    bool m_value;
    bool m_oldValue;
};

class LockTrackCommand : public QUndoCommand
{
public:
    LockTrackCommand(MultitrackModel& model, int trackIndex, bool value, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    bool m_value;
    bool m_oldValue;
};

class AddTrackCommand : public QUndoCommand
{
public:
    AddTrackCommand(MultitrackModel& model, bool isVideo, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex = -1;
    bool m_isVideo;
};

class InsertTrackCommand : public QUndoCommand
{
public:
    // A type other than audio or video takes the kind of the track at the row.
    InsertTrackCommand(MultitrackModel& model, int trackIndex, int type = 0, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    TrackType m_trackType;
};

class RemoveTrackCommand : public QUndoCommand
{
public:
    RemoveTrackCommand(MultitrackModel& model, int trackIndex, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    TrackType m_trackType = VideoTrackType;
    QString m_trackName;
    int m_hide = 0;
    bool m_locked = false;
    bool m_composite = false;
    QByteArray m_blendMode;
    UndoHelper m_undoHelper;
    std::unique_ptr<Mlt::Producer> m_filtersProducer;
};

} // namespace Timeline

#endif
