/*
 * Hosts the QML timeline view and keeps the selection and the playhead in step with the multitrack
 * model and the player. A selected clip is a point with the clip index as x and the track index as
 * y. setSelection stores a new selection and announces the producer to be edited, while rows
 * inserted in or removed from the model shift the stored points. The current track lives in the
 * QML root object, so it reads as 0 while no view is loaded. The playhead follows seeks and shown
 * frames, held to the tractor's length.
 */
#include "timelinedock.h"
#include "ui_timelinedock.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QUndoStack>
#include <QtQml>

#include <limits>

#include "commands/timelinecommands.h"
#include "glwidget.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/qmlview.h"
#include "qmltypes/thumbnailprovider.h"
#include "settings.h"

// Construction, the view, the selection, the current track and the playhead.

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

// Gives 0 without a tractor, so positions can be clamped with no further check.
int tractorLength(MultitrackModel& model)
{
    return model.tractor() ? model.tractor()->get_length() : 0;
}

// Frames made before a seek or a pause still come in after it. Paused, the
// player shows the frame it stands on: any other is older, and would take the
// playhead back to where it was.
bool isOlderThanPause(const SharedFrame& frame)
{
    // Paused on frame 120, a late frame 118 counts as older. While playing, the speed is not 0 and
    // no frame does.
    Mlt::Producer* producer = mlt().producer();
    return producer && producer->is_valid() && producer->get_speed() == 0.0
           && frame.get_position() != producer->frame();
}

} // namespace

TimelineDock::TimelineDock(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui::TimelineDock)
    , m_quickView(new QQuickWidget(QmlUtilities::sharedEngine(), this))
{
    LOG_DEBUG() << "begin";
    ui->setupUi(this);
    toggleViewAction()->setIcon(windowIcon());

    qmlRegisterType<MultitrackModel>("Kadrion.Models", 1, 0, "MultitrackModel");
    QDir modules = QmlUtilities::qmlDir();
    modules.cd(QStringLiteral("modules"));
    QQmlEngine* engine = m_quickView->engine();
    // The engine is shared, so the import path and the image provider may be there already and are
    // added only when missing. The engine takes ownership of the provider.
    if (!engine->importPathList().contains(modules.absolutePath()))
        engine->addImportPath(modules.absolutePath());
    if (!engine->imageProvider(QStringLiteral("thumbnail")))
        engine->addImageProvider(QStringLiteral("thumbnail"), new ThumbnailProvider);

    // The names are set before any source is loaded, because the QML bindings look them up as soon
    // as load() creates the items.
    QQmlContext* context = m_quickView->rootContext();
    QmlUtilities::setCommonProperties(context);
    context->setContextProperty(QStringLiteral("view"), new QmlView(m_quickView));
    context->setContextProperty(QStringLiteral("timeline"), this);
    context->setContextProperty(QStringLiteral("multitrack"), &m_model);

    m_quickView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_quickView->setClearColor(palette().window().color());
    m_quickView->quickWindow()->setPersistentSceneGraph(false);
    m_quickView->setAttribute(Qt::WA_AcceptTouchEvents);

    connect(&m_model, &MultitrackModel::modified, this, &TimelineDock::clearSelectionIfInvalid);
    // Queued, so the selection changes only after the model's edit has returned and its rows have
    // settled.
    connect(&m_model, &MultitrackModel::appended, this, &TimelineDock::selectClip, Qt::QueuedConnection);
    connect(&m_model, &MultitrackModel::inserted, this, &TimelineDock::selectClip, Qt::QueuedConnection);
    connect(&m_model, &MultitrackModel::overWritten, this, &TimelineDock::selectClip, Qt::QueuedConnection);
    connect(&m_model, &MultitrackModel::rowsInserted, this, &TimelineDock::onRowsInserted);
    connect(&m_model, &MultitrackModel::rowsRemoved, this, &TimelineDock::onRowsRemoved);
    connect(&m_model, &MultitrackModel::closed, this, &TimelineDock::onMultitrackClosed);
    // A timeline made anew leaves the garbage of its old items and of building
    // the new ones; collected now, while the project opens, and not in the
    // middle of the first scroll.
    connect(&m_model, &MultitrackModel::modelReset, this, [this] {
        if (m_quickView->engine())
            m_quickView->engine()->collectGarbage();
    }, Qt::QueuedConnection);

    setWidget(m_quickView);
    m_quickView->installEventFilter(this);

    // Queued, so the handlers run from the event loop, after the code that emitted the signal has
    // returned.
    connect(this, &TimelineDock::clipMoved, this, &TimelineDock::onClipMoved, Qt::QueuedConnection);
    connect(this, &TimelineDock::transitionAdded, this, &TimelineDock::onTransitionAdded, Qt::QueuedConnection);
    if (auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()))
        connect(video, &Mlt::GLWidget::frameDisplayed, this, &TimelineDock::onShowFrame);
    // Loaded when shown; a dock hidden as the window closes does not load the view again.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            load();
    });
    connect(this, &QDockWidget::topLevelChanged, this, &TimelineDock::onTopLevelChanged);
    // The view binds to process-wide objects that static clean-up destroys after the event loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TimelineDock::unloadView);

    // Movable alone leaves out closing and floating by the user. The empty widget takes the place
    // of the title bar, so none is drawn.
    setFeatures(QDockWidget::DockWidgetMovable);
    setTitleBarWidget(new QWidget(this));
    LOG_DEBUG() << "end";
}

TimelineDock::~TimelineDock()
{
    // The view binds to the model: it goes first.
    delete m_quickView;
    delete ui;
}

QQuickItem* TimelineDock::rootObject() const
{
    return m_quickView->rootObject();
}

// Loads the view the first time or when forced. Becoming visible again comes here unforced, so a
// loaded view keeps its state and at most the model is reloaded for the waveforms.
void TimelineDock::load(bool force)
{
    if (m_quickView->source().isEmpty() || force) {
        QDir dir = QmlUtilities::qmlDir();
        dir.cd(QStringLiteral("views"));
        dir.cd(QStringLiteral("timeline"));
        m_quickView->setFocusPolicy(isFloating() ? Qt::NoFocus : Qt::StrongFocus);
        m_quickView->setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("timeline.qml"))));
        if (QQuickItem* root = rootObject()) {
            // These signals are declared in QML and have no C++ member to point to, hence the
            // string form. Each load makes a new root object, so they must be connected again
            // every time.
            connect(root, SIGNAL(currentTrackChanged()), this, SIGNAL(currentTrackChanged()));
            connect(root, SIGNAL(clipClicked()), this, SIGNAL(clipClicked()));
        }
        if (force && KadrionSettings::singleton().timelineShowWaveforms())
            m_model.reload(false);
    } else if (KadrionSettings::singleton().timelineShowWaveforms()) {
        m_model.reload(false);
    }
}

void TimelineDock::unloadView()
{
    // An empty source destroys the root object. From then on rootObject() is null, and the methods
    // that use it must cope with that.
    m_quickView->setSource(QUrl());
}

bool TimelineDock::event(QEvent* event)
{
    // The base class goes first, so the dock has taken in the new palette or style before the view
    // is built again.
    const bool result = QDockWidget::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        load(true);
    return result;
}

void TimelineDock::onTopLevelChanged(bool floating)
{
    m_quickView->setFocusPolicy(floating ? Qt::NoFocus : Qt::StrongFocus);
}

// Selection.

QList<QPoint> TimelineDock::selection() const
{
    // Without a view the selection reads as empty, although the record keeps its points.
    return rootObject() ? m_selection.selectedClips : QList<QPoint>();
}

// Stores a selection and tells the listeners. A trackIndex of -1 means that no track head is
// selected. A request made while the selection is blocked is dropped, not kept for later, and an
// unchanged selection emits nothing. An empty clip list emits selected(nullptr), so
// selectTrackHead and selectMultitrack emit their own producer afterwards.
void TimelineDock::setSelection(QList<QPoint> newSelection, int trackIndex, bool isMultitrack)
{
    if (m_selectionBlocked)
        return;
    if (newSelection == selection() && trackIndex == m_selection.selectedTrack
        && isMultitrack == m_selection.isMultitrackSelected)
        return;
    LOG_DEBUG() << "Changing selection to" << newSelection << " trackIndex" << trackIndex << "isMultitrack"
                << (isMultitrack ? "true" : "false");
    m_selection.selectedClips = newSelection;
    m_selection.selectedTrack = trackIndex;
    m_selection.isMultitrackSelected = isMultitrack;
    emit selectionChanged();
    if (m_selection.selectedClips.isEmpty())
        emit selected(nullptr);
    else
        emitSelectedFromSelection();
}

// Announces the producer of the first selected clip; further clips show up only in selection().
// The order matters: the update command and the filter properties must be ready before a listener
// gets the producer.
void TimelineDock::emitSelectedFromSelection()
{
    // This cannot loop: selectMultitrack passes an empty list to setSelection, which then does not
    // come back here.
    if (m_model.trackList().isEmpty()) {
        if (m_model.tractor())
            selectMultitrack();
        else
            emit selected(nullptr);
        return;
    }
    const QList<QPoint> points = selection();
    // restoreSelection can come here without a selected clip; the first entry of the current track
    // is used then.
    const int trackIndex = points.isEmpty() ? currentTrack() : points.first().y();
    const int clipIndex = points.isEmpty() ? 0 : points.first().x();
    // The info owns its producer wrapper, so the pointer emitted below is valid only until this
    // method returns.
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    if (info && info->producer && info->producer->is_valid()) {
        // Made before the producer is handed out, so the command exists by the time a listener
        // changes the clip. onProducerModified then renews its snapshot.
        m_updateCommand.reset(new Timeline::UpdateCommand(*this, trackIndex, clipIndex, info->start));
        if (std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex))
            setFilterRange(*playlist, clipIndex, *info);
        // Clip index first: clip 3 on track 1 is stored as "3:1".
        info->producer->set("_kadrion:multitrack-item",
                            QStringLiteral("%1:%2").arg(clipIndex).arg(trackIndex).toLatin1().constData());
        // Set before the emission, so a frame shown because of it does not move the playhead.
        // onShowFrame drops one frame and clears the flag.
        m_ignoreNextPositionChange = true;
        emit selected(info->producer);
    }
    if (Mlt::Tractor* tractor = m_model.tractor()) {
        // The range includes its last frame, so a timeline of 250 frames runs from 0 to 249.
        tractor->set("_kadrion:filter_in", 0);
        tractor->set("_kadrion:filter_out", tractor->get_length() - 1);
    }
}

// Filters of a clip next to a transition reach into it.
void TimelineDock::setFilterRange(Mlt::Playlist& playlist, int clipIndex, Mlt::ClipInfo& info)
{
    Mlt::Producer& producer = *info.producer;
    std::unique_ptr<Mlt::ClipInfo> previous(clipIndex > 0 ? playlist.clip_info(clipIndex - 1) : nullptr);
    if (previous && previous->producer && previous->producer->is_valid()
        && previous->producer->get("kadrion:transition")) {
        // With frame_in at 100 and a transition of 25 frames before the clip, the filters begin at
        // 75, and the start is that of the transition.
        producer.set("_kadrion:filter_in", info.frame_in - previous->frame_count);
        producer.set("_kadrion:playlistStart", previous->start);
    } else {
        producer.set("_kadrion:filter_in", info.frame_in);
        producer.set("_kadrion:playlistStart", info.start);
    }
    // The last clip has no next one, so the result is tested before use. With frame_out at 199 and
    // a transition of 25 frames after the clip, the filters end at 224.
    std::unique_ptr<Mlt::ClipInfo> next(playlist.clip_info(clipIndex + 1));
    if (next && next->producer && next->producer->is_valid() && next->producer->get("kadrion:transition"))
        producer.set("_kadrion:filter_out", info.frame_out + next->frame_count);
    else
        producer.set("_kadrion:filter_out", info.frame_out);
}

QVariantList TimelineDock::selectionForQml() const
{
    QVariantList result;
    for (const QPoint& point : selection())
        result << QVariant(point);
    return result;
}

// Points on blanks are dropped, so a list of nothing but blanks clears the selection.
void TimelineDock::setSelectionPoints(const QVariantList& list)
{
    QList<QPoint> points;
    for (const QVariant& value : list) {
        const QPoint point = value.toPoint();
        if (!isBlank(point.y(), point.x()))
            points << point;
    }
    setSelection(points, -1, false);
}

// The order turns round here: the model's signals send the track first, while a point holds the
// clip first. selectClip(2, 5) selects QPoint(5, 2).
void TimelineDock::selectClip(int trackIndex, int clipIndex)
{
    setSelection({QPoint(clipIndex, trackIndex)}, -1, false);
}

// Takes in all clips except blanks and those on locked tracks. If nothing is left, the selection
// is cleared.
void TimelineDock::selectAll()
{
    QList<QPoint> points;
    for (int row = 0; row < m_model.trackList().size(); ++row) {
        if (isTrackLocked(row))
            continue;
        const int count = clipCount(row);
        for (int clip = 0; clip < count; ++clip) {
            if (!isBlank(row, clip))
                points << QPoint(clip, row);
        }
    }
    setSelection(points, -1, false);
}

void TimelineDock::selectTrackHead(int trackIndex)
{
    if (!isTrackRow(trackIndex))
        return;
    // This comes first because an empty clip list emits selected(nullptr); in the other order
    // listeners would end up with no producer. If the head was selected already, nothing is
    // emitted here and the track is simply announced again below.
    setSelection({}, trackIndex, false);
    // Receivers copy the wrapper; it is freed right after the emission.
    std::unique_ptr<Mlt::Producer> track = trackProducer(trackIndex);
    if (track && track->is_valid())
        emit selected(track.get());
}

void TimelineDock::selectMultitrack()
{
    setSelection({}, -1, true);
    if (QQuickItem* root = rootObject())
        QMetaObject::invokeMethod(root, "selectMultitrack");
    // Last for the same reason as in selectTrackHead: the call to setSelection may just have
    // announced a null producer.
    emit selected(m_model.tractor());
}

void TimelineDock::clearSelectionIfInvalid()
{
    QList<QPoint> kept;
    for (const QPoint& point : selection()) {
        // On a track with 4 entries, index 3 stays and index 4 goes. A track without a playlist
        // counts 0, so its points go too.
        if (point.x() < clipCount(point.y()))
            kept << point;
    }
    setSelection(kept, -1, false);
}

void TimelineDock::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    // A selected track head has no clip points to shift, and going on would clear it.
    if (m_selection.selectedTrack != -1)
        return;
    // Both ends are included: rows 2 to 4 are three rows.
    const int n = last - first + 1;
    QList<QPoint> result;
    for (QPoint point : selection()) {
        if (parent.isValid()) {
            result << QPoint(point.x() >= first ? point.x() + n : point.x(), parent.row());
        } else {
            // No parent means that whole tracks came in. With one track inserted at 1, a clip on
            // track 2 moves to track 3 and one on track 0 stays.
            result << QPoint(point.x(), point.y() >= first ? point.y() + n : point.y());
        }
    }
    setSelection(result, -1, false);
    if (!parent.isValid())
        m_model.reload(true);
}

void TimelineDock::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (m_selection.selectedTrack != -1 || !parent.isValid())
        return;
    // With clips 2 and 3 removed, a selected clip 5 becomes 3, while a selected 2 or 3 is left out
    // of the result.
    const int n = last - first + 1;
    QList<QPoint> result;
    for (const QPoint& point : selection()) {
        if (point.x() < first)
            result << QPoint(point.x(), parent.row());
        else if (point.x() > last)
            result << QPoint(point.x() - n, parent.row());
    }
    setSelection(result, -1, false);
}

// Writes the record directly and not through setSelection, so a block has no effect and no
// selected signal goes out. There is one saved record, so a second save replaces the first.
void TimelineDock::saveAndClearSelection()
{
    m_savedSelection = m_selection;
    m_selection = TimelineSelectionRecord();
    emit selectionChanged();
}

void TimelineDock::restoreSelection()
{
    m_selection = m_savedSelection;
    emit selectionChanged();
    // Listeners may have turned to another producer in the meantime, so the clip is announced
    // again.
    emitSelectedFromSelection();
}

QList<QUuid> TimelineDock::selectedClipUuids() const
{
    QList<QUuid> result;
    for (const QPoint& point : selection()) {
        std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(point.y(), point.x()));
        // The id is taken from the cut, since two clips can be cut from one producer. Entries
        // without a valid producer are skipped, so the result can be shorter than the selection.
        if (info && info->cut && info->producer && info->producer->is_valid())
            result << mlt().ensureHasUuid(*info->cut);
    }
    return result;
}

// A plain switch, not a counter: one call with false ends the block however often it was set.
void TimelineDock::blockSelection(bool block)
{
    m_selectionBlocked = block;
}

// Current track.

int TimelineDock::currentTrack() const
{
    QQuickItem* root = rootObject();
    return root ? root->property("currentTrack").toInt() : 0;
}

void TimelineDock::setCurrentTrack(int track)
{
    QQuickItem* root = rootObject();
    if (!root)
        return;
    // The upper bound is applied first, so an empty track list, whose bound is -1, still gives 0.
    track = qMax(0, qMin(track, m_model.trackList().size() - 1));
    root->setProperty("currentTrack", track);
}

void TimelineDock::incrementCurrentTrack(int by)
{
    const int last = m_model.trackList().size() - 1;
    const int track = currentTrack() + by;
    // With three tracks, a step of 1 from track 2 stays on 2, and a step of -1 from track 0 stays
    // on 0.
    setCurrentTrack(by < 0 ? qMax(0, track) : qMin(track, last));
}

// Locks and small queries.

std::unique_ptr<Mlt::Producer> TimelineDock::trackProducer(int trackIndex) const
{
    if (!isTrackRow(trackIndex) || !m_model.tractor())
        return nullptr;
    // A row of the track list is not the MLT track number, so mlt_index translates it. Failures
    // come back as null, which leaves callers one pointer to test.
    std::unique_ptr<Mlt::Producer> track(m_model.tractor()->track(m_model.trackList().at(trackIndex).mlt_index));
    if (!track || !track->is_valid())
        return nullptr;
    return track;
}

std::unique_ptr<Mlt::Playlist> TimelineDock::trackPlaylist(int trackIndex) const
{
    std::unique_ptr<Mlt::Producer> track = trackProducer(trackIndex);
    if (!track)
        return nullptr;
    // The wrapper shares the track's MLT playlist and copies no clips, so a change made through it
    // reaches the timeline.
    auto playlist = std::make_unique<Mlt::Playlist>(*track);
    return playlist->is_valid() ? std::move(playlist) : nullptr;
}

bool TimelineDock::isTrackLocked(int trackIndex) const
{
    std::unique_ptr<Mlt::Producer> track = trackProducer(trackIndex);
    // A track that cannot be found counts as unlocked.
    return track && track->get_int("kadrion:lock") != 0;
}

void TimelineDock::pulseLockButtonOnTrack(int trackIndex)
{
    // Functions written in QML take their arguments as QVariant, so the index is wrapped in one.
    if (QQuickItem* root = rootObject())
        QMetaObject::invokeMethod(root, "pulseLockButtonOnTrack", Qt::DirectConnection,
                                  Q_ARG(QVariant, QVariant(trackIndex)));
    emit showStatusMessage(tr("This track is locked"));
}

void TimelineDock::warnNotSeekable()
{
    emit showStatusMessage(tr("You cannot add a non-seekable source."));
}

bool TimelineDock::isBlank(int trackIndex, int clipIndex) const
{
    // Negative indexes give false, so false alone does not prove that a clip is there;
    // clipUnderPlayhead tests for -1 as well.
    if (trackIndex < 0 || clipIndex < 0)
        return false;
    return m_model.index(clipIndex, 0, m_model.index(trackIndex)).data(MultitrackModel::IsBlankRole).toBool();
}

// The caller owns the returned info and has to delete it; the callers here put it in a unique_ptr.
// It is null for a negative clip index or a track without a playlist.
Mlt::ClipInfo* TimelineDock::getClipInfo(int trackIndex, int clipIndex) const
{
    if (clipIndex < 0)
        return nullptr;
    std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex);
    return playlist ? playlist->clip_info(clipIndex) : nullptr;
}

Mlt::Producer TimelineDock::clipRecordProducer(int trackIndex, int clipIndex) const
{
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    // The returned producer holds its own reference, so it outlives the info freed here. On
    // failure it is empty, which is_valid() shows.
    return info && info->producer ? Mlt::Producer(info->producer) : Mlt::Producer();
}

int TimelineDock::clipCenter(int trackIndex, int clipIndex) const
{
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    // A clip of 51 frames that starts at 100 has its centre at 125, as the half is rounded down.
    // -1 stands for no clip.
    return info ? info->start + info->frame_count / 2 : -1;
}

// A negative track means the current one. The result may name a blank, since blanks are entries of
// the playlist as well.
int TimelineDock::clipIndexAtPosition(int trackIndex, int position) const
{
    if (trackIndex < 0)
        trackIndex = currentTrack();
    if (trackIndex < 0)
        return -1;
    std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex);
    if (!playlist)
        return -1;
    const int index = playlist->get_clip_index_at(position);
    // Past the end of the track MLT answers with the number of entries, which is no valid index
    // and becomes -1.
    return index < playlist->count() ? index : -1;
}

int TimelineDock::clipAtPlayheadOnTrack(int trackIndex) const
{
    return clipIndexAtPosition(trackIndex, m_position);
}

int TimelineDock::clipCount(int trackIndex) const
{
    if (trackIndex < 0)
        trackIndex = qMax(-1, currentTrack());
    std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(trackIndex);
    // Blanks are counted too, so this is the range of valid indexes and not the number of real
    // clips.
    return playlist ? playlist->count() : 0;
}

// Finds the clip at a position and reports it through both references. trackIndex is also input:
// that track is tried first unless it is -1. Then come the current track and the other rows from 0
// upwards, in each case without locked tracks and blanks. On failure both references are -1.
bool TimelineDock::clipUnderPlayhead(int position, int& trackIndex, int& clipIndex) const
{
    if (trackIndex != -1 && !isTrackLocked(trackIndex)) {
        clipIndex = clipIndexAtPosition(trackIndex, position);
        if (clipIndex != -1 && !isBlank(trackIndex, clipIndex))
            return true;
    }
    const int current = currentTrack();
    trackIndex = current;
    clipIndex = qMin(clipIndexAtPosition(trackIndex, position), clipCount(trackIndex) - 1);
    if (!isTrackLocked(trackIndex) && clipIndex != -1 && !isBlank(trackIndex, clipIndex))
        return true;
    for (int row = 0; row < m_model.trackList().size(); ++row) {
        if (row == current || isTrackLocked(row))
            continue;
        clipIndex = clipIndexAtPosition(row, position);
        if (clipIndex != -1 && !isBlank(row, clipIndex)) {
            trackIndex = row;
            return true;
        }
    }
    // Last resort: with no clip on any unlocked track, a blank on the current track is accepted.
    // Past the end of that track the search still fails.
    trackIndex = current;
    if (!isTrackLocked(trackIndex)) {
        clipIndex = clipIndexAtPosition(trackIndex, position);
        if (clipIndex != -1)
            return true;
    }
    trackIndex = -1;
    clipIndex = -1;
    return false;
}

void TimelineDock::selectClipUnderPlayhead()
{
    int track = -1;
    int clip = -1;
    // The track starts at -1, so the search begins with the current track. On failure a locked
    // current track is pointed out and the selection stays; otherwise the selection is cleared.
    if (!clipUnderPlayhead(m_position, track, clip)) {
        if (isTrackLocked(currentTrack()))
            pulseLockButtonOnTrack(currentTrack());
        else
            setSelection({}, -1, false);
        return;
    }
    // The clip may have been found on another track, which becomes the current one.
    setCurrentTrack(track);
    setSelection({QPoint(clip, track)}, -1, false);
}

bool TimelineDock::rippleSwitchOn() const
{
    QQuickItem* root = rootObject();
    return root && root->property("ripple").toBool();
}

// Playhead.

void TimelineDock::setPosition(int position)
{
    if (!m_model.tractor())
        return;
    // Within the timeline this only asks for a seek; m_position changes once onSeeked or
    // onShowFrame reports it. With a length of 250, position 250 is still sought, while 260 puts
    // the playhead at 250 without a seek.
    if (position <= tractorLength(m_model)) {
        emit seeked(position);
    } else {
        m_position = tractorLength(m_model);
        emit positionChanged();
    }
}

void TimelineDock::onSeeked(int position)
{
    // While the player holds something other than the timeline, its seeks must not move the
    // playhead.
    if (mlt().isMultitrack() && m_position != position) {
        m_position = qMin(position, tractorLength(m_model));
        emit positionChanged();
    }
}

void TimelineDock::onShowFrame(const SharedFrame& frame)
{
    if (m_ignoreNextPositionChange) {
        m_ignoreNextPositionChange = false;
        return;
    }
    if (!mlt().isMultitrack() || isOlderThanPause(frame))
        return;
    // Emitted only on a real change, so showing the same frame again does not disturb the
    // listeners.
    if (m_position != frame.get_position()) {
        m_position = qMin(frame.get_position(), tractorLength(m_model));
        emit positionChanged();
    }
}

void TimelineDock::seekIfChanged(int position)
{
    if (position != m_position)
        setPosition(position);
}

void TimelineDock::seekPreviousEdit()
{
    Mlt::Tractor* tractor = m_model.tractor();
    if (!mlt().isMultitrack() || !tractor)
        return;
    // Each track offers the start of the clip under the playhead, or of the clip before it if the
    // playhead stands on that start. The largest offer wins: at 100, with one clip begun at 60 and
    // another track offering 80, the result is 80.
    int result = -1;
    for (int i = 0; i < tractor->count(); ++i) {
        std::unique_ptr<Mlt::Producer> track(tractor->track(i));
        if (!track || !track->is_valid())
            continue;
        Mlt::Playlist playlist(*track);
        const int clip = playlist.get_clip_index_at(m_position);
        if (clip < 0)
            continue;
        const int start = playlist.clip_start(clip);
        if (start != m_position)
            result = qMax(result, start);
        else if (clip > 0)
            result = qMax(result, playlist.clip_start(clip - 1));
    }
    seekIfChanged(result);
}

void TimelineDock::seekNextEdit()
{
    Mlt::Tractor* tractor = m_model.tractor();
    if (!mlt().isMultitrack() || !tractor)
        return;
    // The smallest offer wins, so the search starts from the largest number. If no track has an
    // edit ahead, that number goes beyond the length and setPosition puts the playhead at the end.
    int result = std::numeric_limits<int>::max();
    for (int i = 0; i < tractor->count(); ++i) {
        std::unique_ptr<Mlt::Producer> track(tractor->track(i));
        if (!track || !track->is_valid())
            continue;
        Mlt::Playlist playlist(*track);
        // In the last clip this equals the count, and the end of the track serves as the edit. A
        // track that ended before the playhead gives count + 1 and offers nothing.
        const int next = playlist.get_clip_index_at(m_position) + 1;
        if (next < playlist.count())
            result = qMin(result, playlist.clip_start(next));
        else if (next == playlist.count())
            result = qMin(result, playlist.clip_start(next) + playlist.clip_length(next));
    }
    seekIfChanged(result);
}

void TimelineDock::seekInPoint(int clipIndex)
{
    if (!mlt().isMultitrack() || !m_model.tractor() || clipIndex < 0 || !isTrackRow(currentTrack()))
        return;
    std::unique_ptr<Mlt::Playlist> playlist = trackPlaylist(currentTrack());
    // clip_start is a position on the timeline, not the clip's in point within its source.
    if (playlist)
        seekIfChanged(playlist->clip_start(clipIndex));
}

// Other operations.

void TimelineDock::copyToSource()
{
    if (!m_model.tractor() || !m_model.tractor()->is_valid())
        return;
    MainWindow& window = MainWindow::singleton();
    // The source is opened from the project file, so the file must hold the present state first.
    // If it is not saved, nothing is opened.
    if (!window.on_actionSave_triggered()) {
        emit showStatusMessage(tr("You must save to Copy Timeline to Source."));
        return;
    }
    const QString fileName = window.currentFile();
    if (mlt().openXML(fileName) != 0) {
        emit showStatusMessage(tr("Failed to open ") + fileName);
        return;
    }
    Mlt::Producer* producer = mlt().producer();
    // The wrapper made below shares this producer, so the property goes along with it.
    producer->set("_kadrion:exportFromDefault", 1);
    window.openProducer(new Mlt::Producer(*producer));
}

// A copy, so playing and trimming in the Source player leave the timeline alone.
void TimelineDock::openClip(int trackIndex, int clipIndex)
{
    std::unique_ptr<Mlt::ClipInfo> info(getClipInfo(trackIndex, clipIndex));
    // Blanks and transitions have no source of their own to open, so the request ends quietly.
    if (!info || !info->producer || !info->producer->is_valid() || isBlank(trackIndex, clipIndex)
        || info->producer->get("kadrion:transition"))
        return;
    // Written out and parsed again, because copying the Mlt::Producer wrapper would only add a
    // reference to the same clip.
    const QByteArray xml = mlt().XML(info->producer).toUtf8();
    auto producer = new Mlt::Producer(mlt().profile(), "xml-string", xml.constData());
    if (!producer->is_valid()) {
        delete producer;
        emit showStatusMessage(tr("The clip could not be opened."));
        return;
    }
    // Limits the copy to the range that the clip uses on the timeline. The producer is not freed
    // here, so the receiver of clipOpened has to take it over.
    producer->set_in_and_out(info->frame_in, info->frame_out);
    emit clipOpened(producer);
}

void TimelineDock::openProperties()
{
    MainWindow::singleton().onPropertiesDockTriggered(true);
}

// The undo stack is the main window's and not the dock's, so undo and redo act on its newest step,
// whatever pushed it.
bool TimelineDock::canUndo() const
{
    return MainWindow::singleton().undoStack()->canUndo();
}

bool TimelineDock::canRedo() const
{
    return MainWindow::singleton().undoStack()->canRedo();
}

void TimelineDock::undo()
{
    MainWindow::singleton().undoStack()->undo();
}

void TimelineDock::redo()
{
    MainWindow::singleton().undoStack()->redo();
}

void TimelineDock::reverse()
{
    MainWindow::singleton().reverseCurrentClip();
}

void TimelineDock::mirror()
{
    MainWindow::singleton().mirrorClip();
}

void TimelineDock::cropSelection()
{
    MainWindow::singleton().cropSelection();
}

void TimelineDock::onProducerModified()
{
    const QList<QPoint> points = selection();
    // Only the first selected clip is treated as modified, the same one that
    // emitSelectedFromSelection announced.
    if (points.isEmpty())
        return;
    const QModelIndex index = m_model.makeIndex(points.first().y(), points.first().x());
    emit m_model.dataChanged(index, index, {MultitrackModel::NameRole});
    // A change made in place stays when a later change of the clip is undone.
    if (m_updateCommand)
        m_updateCommand->takeSnapshot();
}

void TimelineDock::onMultitrackClosed()
{
    // -1 is no real position, so the first seek or frame of the next timeline differs from it,
    // even at 0, and is announced.
    m_position = -1;
    // A flag left set would swallow the first frame of the next timeline.
    m_ignoreNextPositionChange = false;
    resetGesture();
    // Lifted before the next call, since a blocked setSelection returns at once and would keep
    // points into the closed timeline.
    m_selectionBlocked = false;
    setSelection({}, -1, false);
    emit resetZoom();
}
