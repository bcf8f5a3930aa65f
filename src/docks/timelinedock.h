/*
 * Holds the state that the timeline's drag, clipboard and edit code share: the model, the
 * playhead, the selection and the commands of an unfinished gesture. An edit request arrives as a
 * slot or invokable call, and pushCommand puts the resulting command on the window's undo stack.
 * Drags of clip XML enter through eventFilter, go to the dock's own drag handlers and leave as
 * signals. The selection names clips by index, and indexes shift with edits, so code that edits
 * several clips works from their uuids. A gesture's command stays in a unique_ptr member until the
 * stack takes it over.
 */
#ifndef TIMELINEDOCK_H
#define TIMELINEDOCK_H

#include <QDockWidget>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QUuid>
#include <QVariantList>
#include <memory>

#include "commands/timelineselection.h"
#include "models/multitrackmodel.h"
#include "sharedframe.h"

class QQuickWidget;
class QQuickItem;
class UndoHelper;

namespace Ui {
class TimelineDock;
}

namespace Timeline {
// Both types are only declared here but held in unique_ptr members below, so the destructor has to
// be defined where they are complete.
class UpdateCommand;
class TrimCommand;
}

// What the timeline has selected: clips as (clip index, track row), a track
// head, or the whole timeline.
struct TimelineSelectionRecord {
    // x() is the clip index and y() the track row, the reverse of the (trackIndex, clipIndex)
    // argument order: the point (3, 1) is clip 3 on track 1 and is passed on as (1, 3).
    QList<QPoint> selectedClips;
    // -1 means that no track head is selected.
    int selectedTrack = -1;
    bool isMultitrackSelected = false;
};

// The timeline at the bottom of the window: a Qt Quick view over the
// multitrack model. It keeps the selection and the playhead and turns the
// view's and the window's edit requests into undo commands.
class TimelineDock : public QDockWidget, public TimelineSelection
{
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int currentTrack READ currentTrack WRITE setCurrentTrack NOTIFY currentTrackChanged)
    Q_PROPERTY(QVariantList selection READ selectionForQml WRITE setSelectionPoints NOTIFY selectionChanged)
    Q_PROPERTY(bool canUndo READ canUndo)
    Q_PROPERTY(bool canRedo READ canRedo)

public:
    explicit TimelineDock(QWidget* parent = nullptr);
    ~TimelineDock() override;

    // Points at a member, so it is valid no longer than the dock itself.
    MultitrackModel* model() override { return &m_model; }
    QQuickWidget* quickView() const { return m_quickView; }
    QQuickItem* rootObject() const;
    // Drops the QML scene, as the program does when its event loop ends.
    void unloadView();

    // Starts at -1. The placing edits take a negative value to mean that the timeline is not in
    // the player yet, and open it there after their push.
    int position() const { return m_position; }
    void setPosition(int position);
    int currentTrack() const;
    void setCurrentTrack(int track);

    QList<QPoint> selection() const;
    const TimelineSelectionRecord& selectionRecord() const { return m_selection; }
    // The defaults make a bare setSelection() drop clips, track head and whole-timeline selection
    // together. Edits call it that way around a change that would leave the stored indexes
    // pointing at other clips.
    void setSelection(QList<QPoint> selection = {}, int trackIndex = -1, bool isMultitrack = false) override;
    QVariantList selectionForQml() const;
    void setSelectionPoints(const QVariantList& list);
    // Uuids survive the index shifts an edit causes, so a loop over several selected clips takes
    // these once and looks up the current index each time.
    QList<QUuid> selectedClipUuids() const;
    void saveAndClearSelection();
    void restoreSelection();
    bool isSelectionBlocked() const { return m_selectionBlocked; }

    Q_INVOKABLE bool isMultitrackSelected() const { return m_selection.isMultitrackSelected; }
    Q_INVOKABLE int selectedTrack() const { return m_selection.selectedTrack; }
    Q_INVOKABLE bool isFloating() const { return QDockWidget::isFloating(); }
    Q_INVOKABLE void copyToSource();
    Q_INVOKABLE void openProperties();
    // Opens a copy of a timeline clip, trimmed as there, in the Source player.
    Q_INVOKABLE void openClip(int trackIndex, int clipIndex);

    bool isTrackLocked(int trackIndex) const;
    // Goes with isTrackLocked: an edit that finds its track locked calls this and returns, which
    // shows the user where the refusal came from.
    void pulseLockButtonOnTrack(int trackIndex);
    Q_INVOKABLE bool isBlank(int trackIndex, int clipIndex) const;
    // The caller frees the record; null when there is no such entry.
    Mlt::ClipInfo* getClipInfo(int trackIndex, int clipIndex) const;
    // Comes back by value, so there is no null to test: callers check is_valid() instead.
    Mlt::Producer clipRecordProducer(int trackIndex, int clipIndex) const;
    int clipCenter(int trackIndex, int clipIndex) const;
    int clipIndexAtPosition(int trackIndex, int position) const;
    // Stands in for a negative clip index in copyClip and replace.
    int clipAtPlayheadOnTrack(int trackIndex) const;
    int clipCount(int trackIndex) const;
    // The last two arguments are results. splitClip goes on with both when this returns true and
    // gives up when it returns false.
    bool clipUnderPlayhead(int position, int& trackIndex, int& clipIndex) const;
    void selectClipUnderPlayhead();
    bool rippleSwitchOn() const;
    void warnNotSeekable();
    void trimClipAtPlayhead(bool out, bool ripple);
    void replaceClipsByHash(const QString& hash, Mlt::Producer& producer);

    bool canUndo() const;
    bool canRedo() const;

    // The commands of an interactive gesture that is not finished yet.
    Timeline::TrimCommand* pendingTrimCommand() const { return m_trimCommand.get(); }
    // Borrowed, not handed over: onProducerChanged releases the command to the undo stack, and
    // this then returns null until a new one is set.
    Timeline::UpdateCommand* pendingUpdateCommand() const { return m_updateCommand.get(); }

signals:
    void currentTrackChanged();
    void selectionChanged();
    void seeked(int position);
    void positionChanged();
    void clipOpened(Mlt::Producer* producer);
    // Sent on each drag move. The duration is the drag's plain text read as a number, so it is 0
    // when that text is not one.
    void dragging(const QPointF& pos, int duration);
    // Ends a drag in either way, by leaving or by dropping. After an accepted drop it follows
    // dropAccepted.
    void dropped();
    // Sent only if the drop carries clip XML and there is a current track.
    void dropAccepted(const QString& xml);
    void fadeInChanged(int duration);
    void fadeOutChanged(int duration);
    void selected(Mlt::Producer* producer);
    void clipClicked();
    void showStatusMessage(QString);
    void clipCopied();
    void clipMoved(int fromTrack, int toTrack, int clipIndex, int position, bool ripple);
    void filteredClicked();
    void durationChanged();
    void transitionAdded(int trackIndex, int clipIndex, int position, bool ripple);
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void resetZoom();
    void makeTracksShorter();
    void makeTracksTaller();

public slots:
    void addAudioTrack();
    void addVideoTrack();
    void onShowFrame(const SharedFrame& frame);
    void onSeeked(int position);
    void append(int trackIndex);
    void remove(int trackIndex, int clipIndex);
    bool mergeClipWithNext(int trackIndex, int clipIndex, bool dryrun);
    void lift(int trackIndex, int clipIndex);
    void removeSelection(bool withCopy = false);
    void liftSelection();
    void incrementCurrentTrack(int by);
    void selectTrackHead(int trackIndex);
    void selectMultitrack();
    void copyClip(int trackIndex, int clipIndex);
    void setTrackName(int trackIndex, const QString& value);
    void toggleTrackMute(int trackIndex);
    void toggleTrackHidden(int trackIndex);
    void setTrackComposite(int trackIndex, bool composite);
    void setTrackLock(int trackIndex, bool lock);
    bool moveClip(int fromTrack, int toTrack, int clipIndex, int position, bool ripple);
    void onClipMoved(int fromTrack, int toTrack, int clipIndex, int position, bool ripple);
    bool trimClipIn(int trackIndex, int clipIndex, int oldClipIndex, int delta, bool ripple);
    bool trimClipOut(int trackIndex, int clipIndex, int delta, bool ripple);
    // A negative track means the current one and a negative position the playhead. Empty XML means
    // the clipboard clip if it is newer than the source, otherwise the source.
    void insert(int trackIndex, int position = -1, const QString& xml = QString(), bool seek = true);
    void overwrite(int trackIndex, int position = -1, const QString& xml = QString(), bool seek = true);
    void appendFromPlaylist(Mlt::Playlist* playlist, bool skipProxy);
    void splitClip(int trackIndex = -1, int clipIndex = -1);
    // A negative duration pushes nothing, and that is the default, so a caller that wants a fade
    // has to give the duration.
    void fadeIn(int trackIndex, int clipIndex = -1, int duration = -1);
    void fadeOut(int trackIndex, int clipIndex = -1, int duration = -1);
    void seekPreviousEdit();
    void seekNextEdit();
    void seekInPoint(int clipIndex);
    void clearSelectionIfInvalid();
    void insertTrack();
    void insertAudioTrack();
    void insertVideoTrack();
    void removeTrack();
    void onProducerChanged(Mlt::Producer* after);
    void emitSelectedFromSelection() override;
    void remakeAudioLevels(int trackIndex, int clipIndex, bool force = true);
    void commitTrimCommand();
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void detachAudio(int trackIndex, int clipIndex);
    void selectAll();
    void blockSelection(bool block) override;
    void onProducerModified();
    void replace(int trackIndex, int clipIndex, const QString& xml = QString());
    void undo();
    void redo();
    void reverse();
    void mirror();
    void cropSelection();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void load(bool force = false);
    void onTopLevelChanged(bool floating);
    void onTransitionAdded(int trackIndex, int clipIndex, int position, bool ripple);
    void selectClip(int trackIndex, int clipIndex);
    void onMultitrackClosed();

private:
    std::unique_ptr<Mlt::Producer> trackProducer(int trackIndex) const;
    // Can be null, so callers test it before they ask the model about transitions.
    std::unique_ptr<Mlt::Playlist> trackPlaylist(int trackIndex) const;
    // Rows run from 0 to size - 1: with three tracks 2 passes, while 3 and -1 do not.
    bool isTrackRow(int trackIndex) const { return trackIndex >= 0 && trackIndex < m_model.trackList().size(); }
    void setFilterRange(Mlt::Playlist& playlist, int clipIndex, Mlt::ClipInfo& info);
    // Tries the argument, then the clipboard, then the source. A refused argument does not set
    // stop, so callers test for empty text as well.
    QString chooseXml(const QString& xmlArgument, bool& stop);
    bool opensOwnProject() const;
    void openTimelineIfNotPlayed();
    void placeXml(int trackIndex, int position, const QString& xml, bool seek, bool overwrite);
    void addTrackForXml(const QString& xml);
    bool cutsIntoTransition(int trackIndex, int position, const QString& coveringXml) const;
    void editSelection(bool lift);
    void seekIfChanged(int position);
    void setTrimCommand(Timeline::TrimCommand* command);
    void beginTrimSnapshot(int hints);
    void moveUpdateCommand(int trackIndex, int clipIndex, int fromClip, int position);
    void afterTrimStep(int trackIndex, int clipIndex);
    bool trimInTransitionStep(int trackIndex, int& clipIndex, int delta);
    bool trimOutTransitionStep(int trackIndex, int clipIndex, int delta, bool& skipUpdate);
    void resetGesture();
    // False when the command ended obsolete and left nothing on the stack.
    bool pushCommand(class QUndoCommand* command);
    void pushTrackCommand(class QUndoCommand* command);

    Ui::TimelineDock* ui;
    // eventFilter compares the watched object with this pointer, so only drags over this one
    // widget are rerouted to the dock.
    QQuickWidget* m_quickView;
    MultitrackModel m_model;
    int m_position = -1;
    // Holds the half-finished update of a clip until its new XML is known. Without it
    // onProducerChanged does nothing.
    std::unique_ptr<Timeline::UpdateCommand> m_updateCommand;
    bool m_ignoreNextPositionChange = false;
    TimelineSelectionRecord m_selection;
    TimelineSelectionRecord m_savedSelection;
    std::unique_ptr<Timeline::TrimCommand> m_trimCommand;
    std::unique_ptr<UndoHelper> m_undoHelper;
    int m_trimDelta = 0;
    int m_transitionDelta = 0;
    bool m_selectionBlocked = false;
    // A drag of clip XML is over the view: the dock takes it, not the view's files area.
    bool m_clipDragInView = false;
};

#endif
