#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDockWidget>

#include "controllers/scopecontroller.h"
#include "glwidget.h"
#include "qmltypes/qmlprofile.h"

// The scope docks: every displayed frame reaches them, the Peak Meter action shows
// its dock, and a new video mode reaches the vectorscope.

using namespace MainWindowShared;

void MainWindow::setupScopes()
{
    m_scopeController = new ScopeController(this, ui->menuView);
    if (auto video = dynamic_cast<Mlt::GLWidget*>(mlt().videoWidget()))
        connect(video, &Mlt::GLWidget::frameDisplayed, m_scopeController, &ScopeController::newFrame);
    if (auto peakMeter = findChild<QDockWidget*>(QStringLiteral("AudioPeakMeterDock")))
        connect(ui->actionAudioMeter, &QAction::triggered, peakMeter->toggleViewAction(), &QAction::trigger);
    connect(this, &MainWindow::profileChanged, &QmlProfile::singleton(), &QmlProfile::profileChanged);
}
