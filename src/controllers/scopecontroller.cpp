/*
 * Creates the scope widgets once, at construction, each in a hidden dock on the right side of the
 * main window with an entry in a Scopes submenu. The controller is a child of the main window and
 * is handed to each dock.
 */
#include "scopecontroller.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "docks/scopedock.h"
#include "logger.h"
#include "settings.h"
#include "widgets/scopes/audioloudnessscopewidget.h"
#include "widgets/scopes/audiopeakmeterscopewidget.h"
#include "widgets/scopes/audiospectrumscopewidget.h"
#include "widgets/scopes/audiowaveformscopewidget.h"
#include "widgets/scopes/videohistogramscopewidget.h"
#include "widgets/scopes/videorgbplotscopewidget.h"
#include "widgets/scopes/videovectorscopewidget.h"
#include "widgets/scopes/videowaveformscopewidget.h"
#include "widgets/scopes/videozoomscopewidget.h"

ScopeController::ScopeController(QMainWindow* mainWindow, QMenu* menu)
    : QObject(mainWindow)
{
    QMenu* scopeMenu = menu->addMenu(tr("Scopes"));
    createScopeDock<AudioLoudnessScopeWidget>(mainWindow, scopeMenu);
    createScopeDock<AudioPeakMeterScopeWidget>(mainWindow, scopeMenu);
    createScopeDock<AudioSpectrumScopeWidget>(mainWindow, scopeMenu);
    createScopeDock<AudioWaveformScopeWidget>(mainWindow, scopeMenu);
    // Read once: the video scopes need the frames in main memory, which GPU
    // processing does not give them.
    if (!KadrionSettings::singleton().playerGPU()) {
        createScopeDock<VideoHistogramScopeWidget>(mainWindow, scopeMenu);
        createScopeDock<VideoRgbParadeScopeWidget>(mainWindow, scopeMenu);
        createScopeDock<VideoRgbWaveformScopeWidget>(mainWindow, scopeMenu);
        createScopeDock<VideoVectorScopeWidget>(mainWindow, scopeMenu);
        createScopeDock<VideoWaveformScopeWidget>(mainWindow, scopeMenu);
        createScopeDock<VideoZoomScopeWidget>(mainWindow, scopeMenu);
    }
    // The submenu starts out invisible, as does each dock's own action, so a scope can be reached
    // from the menu only after both are shown.
    scopeMenu->menuAction()->setVisible(false);
}

// ScopeType must derive from ScopeWidget and have a constructor without arguments. The template
// can live in this source file because only the constructor above uses it.
template <class ScopeType> void ScopeController::createScopeDock(QMainWindow* mainWindow, QMenu* menu)
{
    ScopeWidget* scope = new ScopeType();
    auto dock = new ScopeDock(this, scope);
    // Qt leaves an explicitly hidden widget hidden when its parent window is shown.
    dock->hide();
    dock->toggleViewAction()->setVisible(false);
    menu->addAction(dock->toggleViewAction());
    // This also makes the main window the dock's parent, which then deletes it.
    mainWindow->addDockWidget(Qt::RightDockWidgetArea, dock);
}
