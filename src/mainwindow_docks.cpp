/*
 * Builds the docks at the right and left of the window and the recent dock, and brings them to the
 * front on request. The set-up methods create the widgets and wire their signals to the window, so
 * that a path picked in the recent panel or the recent dock ends in open(). The panel inside the
 * properties dock can be replaced, and sourceArea and propertiesTitle look into whichever panel is
 * current. The m_filtersWd made here is also used when the encode dock is wired.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QScrollArea>

#include "docks/lefttopdock.h"
#include "docks/recentdock.h"
#include "lefttop/filterswd.h"
#include "lefttop/quirvantafilterswd.h"
#include "player.h"
#include "widgets/autoclosefloattip.h"
#include "widgets/newprojectfolder.h"
#include "widgets/recentprojects_wd.h"

// The properties and left-top docks and their toggles; false never hides a dock.

using namespace MainWindowShared;

void MainWindow::setupPropertiesDock()
{
    m_propertiesDock = new QDockWidget(tr("Properties"), this);
    m_propertiesDock->setObjectName(QStringLiteral("propertiesDock"));
    m_propertiesDock->setWindowIcon(ui->actionProperties->icon());
    m_propertiesDock->setMinimumWidth(400);
    m_propertiesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget in place of the title bar leaves the dock without a visible caption.
    m_propertiesDock->setTitleBarWidget(new QWidget(m_propertiesDock));

    // The dock must exist by now, as the panel is created as its child and set into it.
    resetRecentProjectsPanel();
    addDockWidget(Qt::RightDockWidgetArea, m_propertiesDock);

    connect(m_propertiesDock->toggleViewAction(), &QAction::triggered, this, &MainWindow::onPropertiesDockTriggered);
    // The lambda drops the action's checked state, so the slot gets its default argument whatever
    // the toggle state.
    connect(ui->actionProperties, &QAction::triggered, this, [this] { onPropertiesDockTriggered(); });
}

void MainWindow::resetRecentProjectsPanel()
{
    // The dock only hides the panel it held, which may be the sender of this close.
    if (m_recentProjectsPanel)
        m_recentProjectsPanel->deleteLater();
    m_recentProjectsPanel = new RecentProjectsWd(m_propertiesDock);
    connect(m_recentProjectsPanel, &RecentProjectsWd::openRequested, this, [this](const QString& path) { open(path); });
    m_propertiesDock->setWidget(m_recentProjectsPanel);
}

// Null until a first panel exists, so callers have to check the result; the same holds for
// propertiesTitle.
QScrollArea* MainWindow::sourceArea() const
{
    return m_recentProjectsPanel ? m_recentProjectsPanel->scrollArea() : nullptr;
}

QLabel* MainWindow::propertiesTitle() const
{
    return m_recentProjectsPanel ? m_recentProjectsPanel->titleLabel() : nullptr;
}

void MainWindow::setupRecentDock()
{
    m_recentDock = new RecentDock(this);
    m_recentDock->hide();
    connect(m_recentDock, &RecentDock::itemActivated, this, [this](const QString& path) { open(path); });
    connect(ui->actionRecent, &QAction::triggered, this, &MainWindow::onRecentDockTriggered);
    connect(this, &MainWindow::openFailed, m_recentDock, &RecentDock::remove);
    // The start page is fetched from m_player right here, so the player must have been created
    // before.
    connect(m_recentDock, &RecentDock::deleted, m_player->startPage(), &NewProjectFolder::updateRecentProjects);
}

void MainWindow::onRecentDockTriggered()
{
    BaseDialog::centerOnParent(m_recentDock);
    m_recentDock->show();
    m_recentDock->raise();
    m_recentDock->activateWindow();
}

void MainWindow::setupLeftTopDock()
{
    m_leftTopDock = new LeftTopDockWd(this);
    m_leftTopDock->setMinimumWidth(405);
    m_leftTopDock->setLutPage(new QuirvantaFiltersWd);
    m_filtersWd = new FiltersWd;
    m_leftTopDock->setFilterPage(m_filtersWd);
    addDockWidget(Qt::LeftDockWidgetArea, m_leftTopDock);
    connect(m_leftTopDock, &LeftTopDockWd::newFeaturesNoticeRequested, this,
            [this] { AutoCloseFloatTip::showNewFeaturesTip(this); });
    connect(m_leftTopDock, &LeftTopDockWd::newFeaturesNoticeDismissed, this,
            [] { AutoCloseFloatTip::closeNewFeaturesTip(); });
}

void MainWindow::setupDockCorners()
{
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    // Both bottom corners go to the bottom area, so a dock there spans the full window width while
    // the side docks end above it.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    ui->menuView->addSeparator();
    ui->menuView->addAction(ui->actionApplicationLog);
}

void MainWindow::onPropertiesDockTriggered(bool checked)
{
    if (!checked)
        return;
    m_propertiesDock->show();
    m_propertiesDock->raise();
}

void MainWindow::onPlaylistDockTriggered(bool checked)
{
    // The pointer is tested because the dock exists only once setupLeftTopDock has run.
    if (!checked || !m_leftTopDock)
        return;
    m_leftTopDock->show();
    m_leftTopDock->raise();
    if (QWidget* page = m_leftTopDock->mediaPage())
        page->show();
}

void MainWindow::onFiltersDockTriggered(bool checked)
{
    if (!checked || !m_leftTopDock)
        return;
    m_leftTopDock->show();
    m_leftTopDock->raise();
    m_leftTopDock->showFilterPage();
}
