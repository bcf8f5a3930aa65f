/*
 * Creates the media bin's model and page and connects them to the player, the undo stack and the
 * timeline. Model signals come in here and become window state: the modified flag, the Project
 * tab, the markers and the in and out points. seekPlaylist goes the other way and makes the bin
 * itself the player's producer. Whether the bin is what plays is decided by comparing the
 * underlying MLT producers, since two wrapper objects can stand for the same one.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QSignalBlocker>
#include <QUndoStack>

#include "controllers/filtercontroller.h"
#include "docks/encodedock.h"
#include "docks/lefttopdock.h"
#include "glwidget.h"
#include "lefttop/playlistwd.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "player.h"

// The media bin's model: the playlist projects load into it, the timeline
// document keeps it, and its changes mark the project modified.

using namespace MainWindowShared;

// The multitrack model must exist before this runs, and so must the player, the left dock and the
// undo stack, which setupMediaPage uses. The page is built last because it takes a reference to
// the model.
void MainWindow::setupPlaylistModel()
{
    m_playlistModel = new PlaylistModel(this);
    m_multitrack->setMediaBin(m_playlistModel);
    connect(m_playlistModel, &PlaylistModel::created, this, &MainWindow::onPlaylistCreated);
    connect(m_playlistModel, &PlaylistModel::cleared, this, &MainWindow::onPlaylistCleared);
    connect(m_playlistModel, &PlaylistModel::closed, this, &MainWindow::onPlaylistClosed);
    connect(m_playlistModel, &PlaylistModel::modified, this, &MainWindow::onPlaylistModified);
    connect(m_playlistModel, &PlaylistModel::loaded, this, &MainWindow::onPlaylistLoaded);
    // Tested once, at setup: changing the GPU setting later neither adds nor removes this
    // connection.
    if (!settings().playerGPU())
        connect(m_playlistModel, &PlaylistModel::loaded, this, &MainWindow::updateThumbnails);
    connect(m_playlistModel, &PlaylistModel::inChanged, this, [this](int in) { onPlaylistInChanged(in); });
    connect(m_playlistModel, &PlaylistModel::outChanged, this, [this](int out) { onPlaylistOutChanged(out); });
    connect(m_playlistModel, &PlaylistModel::restored, this, [this] { seekPlaylist(0); });
    connect(m_playlistModel, &PlaylistModel::showStatusMessage, this,
            [this](const QString& text) { showStatusMessage(text); });
    setupMediaPage();
}

// The media page turns the user's requests into commands on the window's stack.
void MainWindow::setupMediaPage()
{
    auto page = new PlaylistWd(*m_playlistModel, *m_undoStack);
    page->setProjectFileCheck([this](QString& resource) { return isOwnProjectFile(resource, true); });
    m_leftTopDock->setMediaPage(page);
    connect(page, &PlaylistWd::clipOpened, this, [this](Mlt::Producer* producer, bool play) {
        openCut(producer, play);
    });
    connect(page, &PlaylistWd::itemActivated, this, &MainWindow::seekPlaylist);
    connect(page, &PlaylistWd::showStatusMessage, this, [this](const QString& text) { showStatusMessage(text); });
    connect(page, &PlaylistWd::openInPlayerRequested, this,
            [this](const QString& path) { open(path, nullptr, false); });
    connect(this, &MainWindow::producerOpened, page, &PlaylistWd::onProducerOpened);
    // A bin clip trimmed in the player trims its bin entry, as an undo step.
    connect(m_player, &Player::inChanged, page, &PlaylistWd::onInChanged);
    connect(m_player, &Player::outChanged, page, &PlaylistWd::onOutChanged);
    // The cast gives null when the video widget is absent or of another type; dragging from the
    // player is then simply not connected.
    if (auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget())) {
        connect(video, &Mlt::GLWidget::dragStarted, page, &PlaylistWd::onPlayerDragStarted);
        connect(video, &Mlt::GLWidget::dragEnded, page, &PlaylistWd::onPlayerDragEnded);
    }
    // Qt calls slots in the order they were connected, so the timeline dock is triggered before
    // the clips are added.
    connect(page, &PlaylistWd::addAllTimeline, this, [this] { onTimelineDockTriggered(); });
    connect(page, &PlaylistWd::addAllTimeline, this, &MainWindow::onAddAllToTimeline);
}

// Null until the dock exists, or when the dock's page is not a PlaylistWd.
PlaylistWd* MainWindow::mediaPage() const
{
    return m_leftTopDock ? qobject_cast<PlaylistWd*>(m_leftTopDock->mediaPage()) : nullptr;
}

// Null while there is no model or the model holds no playlist, so callers test the result.
Mlt::Playlist* MainWindow::mediaPlaylist() const
{
    return m_playlistModel ? m_playlistModel->playlist() : nullptr;
}

void MainWindow::loadPlaylistProject()
{
    m_playlistModel->load();
    // If loading yields no playlist, the loaded flag, the points and the tabs stay as they were.
    if (!m_playlistModel->playlist())
        return;
    m_isPlaylistLoaded = true;
    // -1 is not a frame number, so neither point stays on a frame of the clip shown before.
    m_player->setIn(-1);
    m_player->setOut(-1);
    onPlaylistDockTriggered(true);
    m_player->enableTab(Player::ProjectTabIndex);
}

// Puts the bin in the player and moves to the given frame. The producer must be set before
// updateMarkers, which does nothing unless a playlist is current, and the seek follows once the
// player has taken the producer.
void MainWindow::seekPlaylist(int start)
{
    Mlt::Playlist* playlist = mediaPlaylist();
    if (!playlist)
        return;
    Mlt::Producer* current = mlt().producer();
    // The new wrapper refers to the same MLT playlist, so edits to the bin show in what plays.
    // When the bin is already current it is not set again.
    if (!current || current->get_producer() != playlist->get_producer())
        mlt().setProducer(new Mlt::Producer(*playlist));
    m_player->setIn(-1);
    m_player->setOut(-1);
    if (ui->actionJack)
        on_actionJack_triggered(ui->actionJack->isChecked());
    m_player->onProducerOpened(false);
    if (m_encodeDock)
        m_encodeDock->onProducerOpened();
    // The bin as a whole is not offered for filtering, so the filter controller lets go of the
    // clip it had.
    m_filterController->setProducer(nullptr);
    updateMarkers();
    mlt().seek(start);
    m_player->setFocus();
    m_player->switchToTab(Player::ProjectTabIndex);
}

void MainWindow::onPlaylistCreated()
{
    if (mediaPlaylistHasRows())
        m_player->enableTab(Player::ProjectTabIndex);
}

void MainWindow::onPlaylistCleared()
{
    m_player->onTabBarClicked(Player::SourceTabIndex);
    setWindowModified(true);
}

void MainWindow::onPlaylistClosed()
{
    returnToUntitled(false);
    // The Project tab also serves the timeline, so closing the bin disables it only when there are
    // no tracks.
    if (!timelineHasTracks())
        m_player->enableTab(Player::ProjectTabIndex, false);
}

void MainWindow::onPlaylistModified()
{
    setWindowModified(true);
    Mlt::Producer* current = mlt().producer();
    // The duration shown belongs to the current producer, so it changes with the bin only while
    // the bin is what plays.
    if (current && mediaPlaylist() && current->get_producer() == mediaPlaylist()->get_producer())
        m_player->onDurationChanged();
    updateMarkers();
    m_player->enableTab(Player::ProjectTabIndex);
}

void MainWindow::onPlaylistLoaded()
{
    updateMarkers();
    m_player->enableTab(Player::ProjectTabIndex);
}

// The ruler marks, and Skip Next and Previous stop at, where each bin clip starts.
void MainWindow::updateMarkers()
{
    Mlt::Playlist* playlist = mediaPlaylist();
    // When something else is in the player, its markers are left untouched.
    if (!playlist || !mlt().isPlaylist())
        return;
    QList<int> starts;
    // Each value is the clip's start within the bin: clips of 100, 50 and 75 frames give 0, 100
    // and 150.
    for (int i = 0; i < playlist->count(); ++i)
        starts << playlist->clip(mlt_whence_relative_start, i);
    m_player->setMarkers(starts);
}

void MainWindow::onPlaylistInChanged(int in)
{
    // The player's inChanged leads to the page, which trims the bin entry. Blocking it until
    // return keeps a change that came from the bin from going back as another trim;
    // onPlaylistOutChanged does the same for the out point.
    const QSignalBlocker blocker(m_player);
    m_player->setIn(in);
}

void MainWindow::onPlaylistOutChanged(int out)
{
    const QSignalBlocker blocker(m_player);
    m_player->setOut(out);
}

// Hidden thumbnails are not generated at all, which spares the work when a project loads.
void MainWindow::updateThumbnails()
{
    if (settings().playlistThumbnails() != QLatin1String("hidden"))
        m_playlistModel->refreshThumbnails();
}
