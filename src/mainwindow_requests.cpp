/*
 * Connects the signals of the WindowRequests singleton to the window, so that code elsewhere can
 * ask for an action without knowing MainWindow. Most requests go straight to a method or a short
 * lambda; starting a project and showing a text have their handlers here.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"

#include <QActionGroup>

#include "dialogs/textviewerdialog.h"
#include "lefttop/playlistwd.h"
#include "windowrequests.h"

// What jobs and source panels ask of the window.

using namespace MainWindowShared;

void MainWindow::connectWindowRequests()
{
    WindowRequests& requests = WindowRequests::singleton();
    connect(&requests, &WindowRequests::openRequested, this, [this](const QString& path) { open(path, nullptr, true); });
    connect(&requests, &WindowRequests::openAndAppendRequested, this, [this](const QString& path) {
        open(path, nullptr, true);
        if (PlaylistWd* page = mediaPage())
            page->on_actionAppendCut_triggered();
    });
    connect(&requests, &WindowRequests::replaceTimelineClipRequested, this, &MainWindow::replaceTimelineClipByUuid);
    connect(&requests, &WindowRequests::replaceMediaRequested, this, &MainWindow::replaceMediaByHash);
    connect(&requests, &WindowRequests::textRequested, this, &MainWindow::showRequestedText);
    // The answer travels back through the reference, so the signal must be delivered directly, in
    // the window's own thread: a queued call would come after the emit had returned.
    connect(&requests, &WindowRequests::timelineClipUuidRequested, this,
            [this](int track, int clip, QUuid& uuid) { uuid = timelineClipUuid(track, clip); });
    connect(&requests, &WindowRequests::newProjectRequested, this, &MainWindow::startNewProject);
    connect(&requests, &WindowRequests::statusMessage, this,
            [this](const QString& message, int timeout) { showStatusMessage(message, timeout); });
}

void MainWindow::startNewProject(const QString& path, bool modeChosen, const QString& videoMode)
{
    // The second argument makes the folder of path the project folder before the file is written.
    onProjectSaved(path, true);
    if (!modeChosen)
        return;
    // Stored as well as applied, because returnToUntitled goes back to the stored mode.
    settings().setPlayerProfile(videoMode);
    setProfile(videoMode);
    if (!m_profileGroup)
        return;
    // setChecked does not emit triggered, so onProfileTriggered is not run a second time. An empty
    // videoMode checks the automatic entry, whose data is an empty string.
    for (QAction* action : m_profileGroup->actions()) {
        if (action->data().toString() == videoMode) {
            action->setChecked(true);
            break;
        }
    }
}

void MainWindow::showRequestedText(const QString& title, const QString& text)
{
    TextViewerDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.setText(text);
    dialog.exec();
}
