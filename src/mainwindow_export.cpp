/*
 * Creates the encode dock and ties it to the rest of the window. Sources and the project file are
 * handed over as functions, signals from the window, the playlist and the timeline keep the dock
 * informed, and its capture state goes back out to lock other panels and actions. The dock starts
 * floating and hidden, and onKadrionEncodeTriggered brings it up.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "docks/encodedock.h"
#include "docks/keyframesdock.h"
#include "docks/recentdock.h"
#include "docks/timelinedock.h"
#include "lefttop/filterswd.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "player.h"

// The player, playlist model, timeline dock and the panels listed below have to exist first:
// connect on a null pointer only prints a warning and makes no link.
void MainWindow::setupEncodeDock()
{
    m_encodeDock = new EncodeDock(this);
    // The functions run when the dock calls them, so they give the timeline of that moment;
    // without tracks the producer is null.
    m_encodeDock->setExportSources(
        [this]() -> Mlt::Producer* { return timelineHasTracks() ? m_multitrack->tractor() : nullptr; },
        [this] { return mediaPlaylist(); });
    m_encodeDock->setProjectFileSource([this] { return currentFile(); });
    addDockWidget(Qt::RightDockWidgetArea, m_encodeDock);
    m_encodeDock->setFloating(true);
    m_encodeDock->hide();
    m_encodeDock->toggleViewAction()->setVisible(false);
    ui->menuView->addAction(m_encodeDock->toggleViewAction());
    connect(m_encodeDock->toggleViewAction(), &QAction::triggered, this, &MainWindow::onKadrionEncodeTriggered);

    connect(this, &MainWindow::producerOpened, m_encodeDock, &EncodeDock::onProducerOpened);
    connect(this, &MainWindow::profileChanged, m_encodeDock, &EncodeDock::onProfileChanged);
    connect(m_playlistModel, &PlaylistModel::modified, m_encodeDock, &EncodeDock::onProducerOpened);
    // A clip copied from the timeline becomes a source the dock can export.
    connect(m_timelineDock, &TimelineDock::clipCopied, m_encodeDock, &EncodeDock::onProducerOpened);
    connect(this, &MainWindow::audioChannelsChanged, m_encodeDock, &EncodeDock::onAudioChannelsChanged);
    // While a capture runs nothing may change the source under it.
    connect(m_encodeDock, &EncodeDock::captureStateChanged, m_player, &Player::onCaptureStateChanged);
    // The casts give the list one element type. A true capture state reaches setDisabled(true) and
    // locks the panel, and false frees it again.
    for (QWidget* panel : {static_cast<QWidget*>(m_propertiesDock), static_cast<QWidget*>(m_recentDock),
                           static_cast<QWidget*>(m_filtersWd), static_cast<QWidget*>(m_keyframesDock),
                           static_cast<QWidget*>(m_historyDock)})
        connect(m_encodeDock, &EncodeDock::captureStateChanged, panel, &QWidget::setDisabled);
    for (QAction* action : {ui->actionOpen, ui->actionOpenOther, ui->actionExit})
        connect(m_encodeDock, &EncodeDock::captureStateChanged, action, &QAction::setDisabled);
    connect(m_encodeDock, &EncodeDock::captureStateChanged, this, &MainWindow::onCaptureStateChanged);
    connect(m_encodeDock, &EncodeDock::statusMessage, this,
            [this](const QString& message, int timeout) { showStatusMessage(message, timeout); });
    connect(m_encodeDock, &EncodeDock::hideProducerRequested, this, &MainWindow::hideProducer);
    connect(m_encodeDock, &EncodeDock::openRequested, this, [this](const QString& path) { open(path); });
    // The signal reports only later changes, so the first state is taken by a direct call.
    m_encodeDock->onProfileChanged();
}

void MainWindow::onKadrionEncodeTriggered(bool checked)
{
    if (!checked || !m_encodeDock)
        return;
    m_encodeDock->show();
    m_encodeDock->raise();
}
