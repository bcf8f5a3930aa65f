/*
 * Connects the timeline dock, its multitrack model, the player and the window. Setup takes the
 * model from the dock and wires the signals; after that, model changes mark the window modified
 * and refit the selected clip's filters, while seeks make the timeline the player's producer. The
 * dock's selection is saved and cleared when the Source tab is shown and restored for the other
 * tabs. Closing goes through the media bin first and the timeline second, and ends in the same
 * reset whether or not a timeline was open.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QUndoStack>

#include "controllers/filtercontroller.h"
#include "dialogs/longuitask.h"
#include "docks/encodedock.h"
#include "docks/timelinedock.h"
#include "lefttop/filterswd.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "player.h"

// The timeline dock and its model: placed at the bottom, loaded with a
// timeline project, closed with the project, and what marks the window modified.

using namespace MainWindowShared;

// Needs the player and the generated ui to exist already, since their signals are connected here.
// The dock comes first because the model is taken from it.
void MainWindow::setupTimelineDock()
{
    m_timelineDock = new TimelineDock(this);
    // The view binds to objects that end with the process; on the window's road out
    // it goes at once, not only when an event loop quits (a process may have none).
    connect(this, &MainWindow::aboutToShutDown, m_timelineDock, &TimelineDock::unloadView);
    m_timelineDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_timelineDock->toggleViewAction()->setVisible(false);
    ui->menuView->addAction(m_timelineDock->toggleViewAction());
    addDockWidget(Qt::BottomDockWidgetArea, m_timelineDock);
    m_timelineDock->setMinimumHeight(360);
    m_multitrack = m_timelineDock->model();

    TimelineDock* dock = m_timelineDock;
    connect(dock->toggleViewAction(), &QAction::triggered, this, &MainWindow::onTimelineDockTriggered);
    // The lambda drops the action's checked flag: an action that is not checkable sends false, and
    // onTimelineDockTriggered returns at once on false.
    connect(ui->actionTimeline, &QAction::triggered, this, [this] { onTimelineDockTriggered(); });
    connect(m_player, &Player::seeked, dock, &TimelineDock::onSeeked);
    // Passes the position only, leaving seekPlayer at its default. The model's seeked signal,
    // connected directly further down, supplies both arguments itself.
    connect(dock, &TimelineDock::seeked, this, [this](int position) { seekTimeline(position); });
    connect(dock, &TimelineDock::clipClicked, this, &MainWindow::onTimelineClipSelected);
    connect(dock, &TimelineDock::showStatusMessage, this, [this](const QString& text) { showStatusMessage(text); });
    connect(m_multitrack, &MultitrackModel::showStatusMessage, this, [this](const QString& text) {
        showStatusMessage(text);
    });
    connect(m_multitrack, &MultitrackModel::created, this, &MainWindow::onMultitrackCreated);
    connect(m_multitrack, &MultitrackModel::closed, this, &MainWindow::onMultitrackClosed);
    connect(m_multitrack, &MultitrackModel::modified, this, &MainWindow::onMultitrackModified);
    connect(m_multitrack, &MultitrackModel::durationChanged, this, &MainWindow::onMultitrackDurationChanged);
    connect(dock, &TimelineDock::clipOpened, this, [this](Mlt::Producer* producer) { openCut(producer); });
    connect(m_multitrack, &MultitrackModel::seeked, this, &MainWindow::seekTimeline);
    connect(m_multitrack, &MultitrackModel::scaleFactorChanged, m_player, &Player::pause);
    connect(dock, &TimelineDock::selected, this, &MainWindow::loadProducerWidget);
    connect(dock, &TimelineDock::selectionChanged, this, &MainWindow::onTimelineSelectionChanged);
    connect(dock, &TimelineDock::clipCopied, this, &MainWindow::onClipCopied);
    connect(dock, &TimelineDock::filteredClicked, this, [this] { onFiltersDockTriggered(); });
    // QOverload picks the signal without arguments; the name alone would be ambiguous to the
    // compiler.
    connect(m_player, QOverload<>::of(&Player::previousSought), dock, &TimelineDock::seekPreviousEdit);
    connect(m_player, QOverload<>::of(&Player::nextSought), dock, &TimelineDock::seekNextEdit);
    connect(m_multitrack, &MultitrackModel::blendPluginMissing, this, &MainWindow::showMissingBlendPlugin);
    connect(this, &MainWindow::profileChanged, this, &MainWindow::onProfileChanged);
}

// A panel showing a clip of the timeline replaces it through the dock, as one undo step.
void MainWindow::wireTimelineClipPanel(QWidget* panel, Mlt::Producer& producer)
{
    // Panels are plain QWidgets here, so signals and slots are matched by name at run time. Asking
    // first avoids a failed connection for panels that lack one.
    if (hasSignal(panel, "modified()"))
        connect(panel, SIGNAL(modified()), m_timelineDock, SLOT(onProducerModified()));
    if (producer.get("_kadrion:multitrack-item") && hasSignal(panel, "producerChanged(Mlt::Producer*)"))
        connect(panel, SIGNAL(producerChanged(Mlt::Producer*)), m_timelineDock,
                SLOT(onProducerChanged(Mlt::Producer*)));
    // A trim in the timeline shows in the panel's timeline duration.
    if (hasSlot(panel, "updateDuration()"))
        connect(m_timelineDock, SIGNAL(durationChanged()), panel, SLOT(updateDuration()));
}

bool MainWindow::timelineHasTracks() const
{
    return m_multitrack && m_multitrack->tractor() && m_multitrack->rowCount() > 0;
}

Mlt::Service* MainWindow::timelineTractor() const
{
    return m_multitrack ? m_multitrack->tractor() : nullptr;
}

Mlt::ClipInfo* MainWindow::findClipInTimeline(const QUuid& uuid, int& trackIndex, int& clipIndex) const
{
    // Set before the model is asked, so that without a model the caller gets null and -1 for both
    // indexes.
    trackIndex = clipIndex = -1;
    return m_multitrack ? m_multitrack->findClipByUuid(uuid, trackIndex, clipIndex) : nullptr;
}

void MainWindow::onTimelineDockTriggered(bool checked)
{
    if (!checked)
        return;
    m_timelineDock->show();
    m_timelineDock->raise();
}

void MainWindow::onMultitrackCreated()
{
    m_player->enableTab(Player::ProjectTabIndex);
}

void MainWindow::onMultitrackDurationChanged()
{
    // Compares the underlying MLT producers, not the wrappers: seekTimeline gives the player a new
    // wrapper around the same tractor, so wrapper addresses would differ. A duration change is
    // passed on only while the player shows the timeline.
    Mlt::Producer* current = mlt().producer();
    if (current && m_multitrack->tractor() && current->get_producer() == m_multitrack->tractor()->get_producer())
        m_player->onDurationChanged();
}

void MainWindow::onMultitrackModified()
{
    setWindowModified(true);
    updateFilterRangeOfSelection();
}

// The filters of the selected clip follow its new points and the transitions beside it;
// the filter page hears by how much each moved.
void MainWindow::updateFilterRangeOfSelection()
{
    const QList<QPoint> selection = m_timelineDock->selection();
    if (selection.isEmpty())
        return;
    // In a selection point, y is the track and x the clip index.
    const int track = selection.first().y();
    const int clip = selection.first().x();
    // The unique_ptr deletes the clip info on every return. The producer reference below points
    // into it, so it must not outlive info.
    std::unique_ptr<Mlt::ClipInfo> info(m_timelineDock->getClipInfo(track, clip));
    if (!info || !info->producer || !info->producer->is_valid())
        return;
    Mlt::Producer& producer = *info->producer;
    // A transition before the clip extends the filter range to the left. With frame_in 100 and a
    // 25-frame transition, in becomes 75, and the playlist start is that of the transition. A
    // missing or invalid neighbour counts as no transition.
    int in = info->frame_in;
    std::unique_ptr<Mlt::ClipInfo> previous(m_timelineDock->getClipInfo(track, clip - 1));
    if (previous && previous->producer && previous->producer->is_valid()
        && previous->producer->get("kadrion:transition")) {
        producer.set("_kadrion:playlistStart", previous->start);
        in -= previous->frame_count;
    } else {
        producer.set("_kadrion:playlistStart", info->start);
    }
    // Read before it is overwritten, because the signal carries the difference: a stored 100 and a
    // new 75 send -25. Equal values send nothing.
    const int oldIn = producer.get_int("_kadrion:filter_in");
    if (in != oldIn) {
        producer.set("_kadrion:filter_in", in);
        emit m_filtersWd->producerInChanged(in - oldIn);
    }
    // Mirrors the in point to the right: frame_out 199 with a 25-frame transition after it gives
    // 224, so a stored 199 sends 25.
    int out = info->frame_out;
    std::unique_ptr<Mlt::ClipInfo> next(m_timelineDock->getClipInfo(track, clip + 1));
    if (next && next->producer && next->producer->is_valid() && next->producer->get("kadrion:transition"))
        out += next->frame_count;
    const int oldOut = producer.get_int("_kadrion:filter_out");
    if (out != oldOut) {
        producer.set("_kadrion:filter_out", out);
        emit m_filtersWd->producerOutChanged(out - oldOut);
    }
}

void MainWindow::onMultitrackClosed()
{
    // The Project tab stays enabled as long as the media playlist still has rows, even with the
    // timeline gone.
    returnToUntitled(true);
    if (!mediaPlaylistHasRows())
        m_player->enableTab(Player::ProjectTabIndex, false);
}

void MainWindow::onTimelineSelectionChanged()
{
    const bool enable = !m_timelineDock->selection().isEmpty();
    ui->actionCut->setEnabled(enable);
    ui->actionCopy->setEnabled(enable);
}

void MainWindow::onTimelineClipSelected()
{
    // Read before the selection is cleared below, otherwise there would be no clip left to take
    // the centre from.
    const QList<QPoint> selection = m_timelineDock->selection();
    if (!selection.isEmpty())
        m_navigationPosition = m_timelineDock->clipCenter(selection.first().y(), selection.first().x());
    if (m_player->tabIndex() != Player::ProjectTabIndex) {
        // Saved before the tab changes, so that restoreSelection in onPlayerTabIndexChanged has
        // this selection to bring back.
        m_timelineDock->saveAndClearSelection();
        m_player->onTabBarClicked(Player::ProjectTabIndex);
    }
}

void MainWindow::onAddAllToTimeline(Mlt::Playlist* playlist, bool skipProxy)
{
    if (mlt().isSeekable())
        m_player->pause();
    else
        mlt().stop();
    m_timelineDock->appendFromPlaylist(playlist, skipProxy);
}

void MainWindow::on_actionCut_triggered()
{
    onTimelineDockTriggered();
    m_timelineDock->removeSelection(true);
}

void MainWindow::on_actionCopy_triggered()
{
    onTimelineDockTriggered();
    // Only the first selected clip is copied. With nothing selected the dock is still brought to
    // the front.
    const QList<QPoint> selection = m_timelineDock->selection();
    if (!selection.isEmpty())
        m_timelineDock->copyClip(selection.first().y(), selection.first().x());
}

void MainWindow::on_actionPaste_triggered()
{
    onTimelineDockTriggered();
    m_timelineDock->insert(-1, -1, QString(), true);
}

// The player's Project tab shows the timeline, at the frame given.
void MainWindow::seekTimeline(int position, bool seekPlayer)
{
    Mlt::Tractor* tractor = m_multitrack ? m_multitrack->tractor() : nullptr;
    if (!tractor)
        return;
    // The switch below is done only when a different producer is loaded. Once the tractor is in
    // the player the pointers match, and later calls go straight to the seek or pause.
    Mlt::Producer* current = mlt().producer();
    if (current && current->get_producer() != tractor->get_producer()) {
        // The new wrapper shares the tractor's underlying producer, so edits to the timeline show
        // in the player without setting it again.
        mlt().setProducer(new Mlt::Producer(*tractor));
        m_player->setIn(-1);
        m_player->setOut(-1);
        if (ui->actionJack)
            on_actionJack_triggered(ui->actionJack->isChecked());
        m_player->onProducerOpened(false);
        if (m_encodeDock)
            m_encodeDock->onProducerOpened();
        m_filterController->setProducer(nullptr);
        updateMarkers();
        m_player->setFocus();
        m_player->switchToTab(Player::ProjectTabIndex);
        // Comes after the filter controller was emptied and the tab switched, so that what the
        // dock announces about its selection is not wiped by those steps.
        m_timelineDock->emitSelectedFromSelection();
    }
    // With seekPlayer false the player is only paused and its position is left alone.
    if (seekPlayer)
        m_player->seek(position);
    else
        m_player->pause();
}

void MainWindow::onPlayerTabIndexChanged(int index)
{
    if (index == Player::SourceTabIndex)
        m_timelineDock->saveAndClearSelection();
    else
        m_timelineDock->restoreSelection();
}

// The open and close roads drop the media bin and the timeline; with none
// open, the window is reset all the same.
void MainWindow::closeProjectModels()
{
    if (m_playlistModel->playlist()) {
        // Closing empties the bin, which the player may be reading.
        mlt().stop();
        m_playlistModel->close();
    }
    // The bin is closed before this, so the row check in onMultitrackClosed sees it empty. That
    // handler, connected to the model's closed signal, does the reset on this path; returning here
    // keeps it from being done twice.
    if (m_multitrack->tractor()) {
        m_multitrack->close();
        return;
    }
    // Without a timeline the untitled project starts all the same; the player
    // and the video mode are left as they are.
    onProjectClosed();
    if (!mediaPlaylistHasRows())
        m_player->enableTab(Player::ProjectTabIndex, false);
}

void MainWindow::showMissingBlendPlugin(const QString& message)
{
    // Cancelled first, because the message box then waits for the user.
    LongUiTask::cancel();
    askUser(this, QMessageBox::Critical, message, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}
