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

// Every edit of the timeline is one of these on the window's undo stack. They
// keep rows, clip indexes, frames and clips as MLT XML, never model indexes, and
// change the timeline only through the model; most record an UndoHelper
// snapshot around the model's operation and undo by it.
namespace Timeline {

enum MergeId {
    TrimClipInId = 0,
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
    void appendEach(Mlt::Producer& producer);

    MultitrackModel& m_model;
    int m_trackIndex;
    QString m_xml;
    UndoHelper m_undoHelper;
    bool m_skipProxy;
    bool m_done = false;
};

class InsertCommand : public QUndoCommand
{
public:
    InsertCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek = true,
                  QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_position;
    QString m_xml;
    UndoHelper m_undoHelper;
    bool m_seek;
    bool m_rippleAllTracks;
    bool m_done = false;
};

class OverwriteCommand : public QUndoCommand
{
public:
    OverwriteCommand(MultitrackModel& model, int trackIndex, int position, const QString& xml, bool seek = true,
                     QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_position;
    QString m_xml;
    UndoHelper m_undoHelper;
    bool m_seek;
    bool m_done = false;
};

class LiftCommand : public QUndoCommand
{
public:
    LiftCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    UndoHelper m_undoHelper;
};

class RemoveCommand : public QUndoCommand
{
public:
    RemoveCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    UndoHelper m_undoHelper;
    bool m_rippleAllTracks;
};

class MergeCommand : public QUndoCommand
{
public:
    MergeCommand(MultitrackModel& model, int trackIndex, int clipIndex, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    UndoHelper m_undoHelper;
};

class SplitCommand : public QUndoCommand
{
public:
    SplitCommand(MultitrackModel& model, int trackIndex, int clipIndex, int position,
                 QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_position;
    UndoHelper m_undoHelper;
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
    bool takeOut();
    void putBack();

    MultitrackModel& m_model;
    int m_trackDelta;
    bool m_ripple;
    bool m_rippleAllTracks;
    UndoHelper m_undoHelper;
    QMultiMap<int, Mlt::Producer> m_selection;
    bool m_redone = false;
    int m_start = -1;
    int m_trackIndex = -1;
    int m_clipIndex = -1;
    bool m_done = false;
};

// The base of the commands an interactive trim pushes: it owns the snapshot the
// timeline dock took when the drag began.
class TrimCommand : public QUndoCommand
{
public:
    explicit TrimCommand(QUndoCommand* parent = nullptr);
    void setUndoHelper(UndoHelper* helper);

protected:
    std::unique_ptr<UndoHelper> m_undoHelper;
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

    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_delta;
    bool m_ripple;
    bool m_rippleAllTracks;
    bool m_redo;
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

class TrimTransitionInCommand : public TrimCommand
{
public:
    TrimTransitionInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool redo = true,
                            QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return TrimTransitionInId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_delta;
    bool m_notify = false;
    bool m_redo;
};

class TrimTransitionOutCommand : public TrimCommand
{
public:
    TrimTransitionOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta, bool redo = true,
                             QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return TrimTransitionOutId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_delta;
    bool m_notify = false;
    bool m_redo;
};

class AddTransitionByTrimInCommand : public TrimCommand
{
public:
    AddTransitionByTrimInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                                 int trimDelta, bool redo = true, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return AddTransitionByTrimInId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_duration;
    int m_trimDelta;
    bool m_notify = false;
    bool m_redo;
};

class AddTransitionByTrimOutCommand : public TrimCommand
{
public:
    AddTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int duration,
                                  int trimDelta, bool redo = true, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return AddTransitionByTrimOutId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_duration;
    int m_trimDelta;
    bool m_notify = false;
    bool m_redo;
};

class RemoveTransitionByTrimInCommand : public TrimCommand
{
public:
    RemoveTransitionByTrimInCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                    bool redo = true, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_delta;
    bool m_redo;
};

class RemoveTransitionByTrimOutCommand : public TrimCommand
{
public:
    RemoveTransitionByTrimOutCommand(MultitrackModel& model, int trackIndex, int clipIndex, int delta,
                                     bool redo = true, QUndoCommand* parent = nullptr);
    void redo() override;
    void undo() override;

private:
    MultitrackModel& m_model;
    int m_trackIndex;
    int m_clipIndex;
    int m_delta;
    bool m_redo;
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
