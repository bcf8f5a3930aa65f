#include "mainwindow.h"
#include "mainwindow_p.h"

#include "dialogs/longuitask.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"

// The timeline model: loaded with a timeline project, closed with the project,
// and what marks the window modified.

using namespace MainWindowShared;

void MainWindow::setupTimelineModel()
{
    m_multitrack = new MultitrackModel(this);
    connect(m_multitrack, &MultitrackModel::showStatusMessage, this, [this](const QString& text) {
        showStatusMessage(text);
    });
    connect(m_multitrack, &MultitrackModel::modified, this, &MainWindow::onMultitrackModified);
    connect(m_multitrack, &MultitrackModel::closed, this, &MainWindow::onMultitrackClosed);
    connect(m_multitrack, &MultitrackModel::blendPluginMissing, this, &MainWindow::showMissingBlendPlugin);
}

bool MainWindow::timelineHasTracks() const
{
    return m_multitrack && m_multitrack->tractor() && m_multitrack->rowCount() > 0;
}

void MainWindow::onMultitrackModified()
{
    setWindowModified(true);
}

void MainWindow::onMultitrackClosed()
{
    onProjectClosed();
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
    if (m_multitrack->tractor())
        m_multitrack->close();
    else
        onMultitrackClosed();
}

void MainWindow::showMissingBlendPlugin(const QString& message)
{
    LongUiTask::cancel();
    askUser(this, QMessageBox::Critical, message, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}
