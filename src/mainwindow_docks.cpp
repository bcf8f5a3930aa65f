#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "docks/lefttopdock.h"

// The properties and left-top docks and their toggles; false never hides a dock.

using namespace MainWindowShared;

void MainWindow::setupPropertiesDock()
{
    m_propertiesDock = new QDockWidget(tr("Properties"), this);
    m_propertiesDock->setObjectName(QStringLiteral("propertiesDock"));
    m_propertiesDock->setWindowIcon(ui->actionProperties->icon());
    m_propertiesDock->setMinimumWidth(400);
    m_propertiesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_propertiesDock->setTitleBarWidget(new QWidget(m_propertiesDock));

    // The panel of the current source: a title above a scroll area that holds it.
    auto panel = new QWidget(m_propertiesDock);
    panel->setObjectName(QStringLiteral("propertiesPanel"));
    auto layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    m_propertiesTitle = new QLabel(tr("Properties"), panel);
    m_propertiesTitle->setObjectName(QStringLiteral("propertiesTitle"));
    QFont titleFont = m_propertiesTitle->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    m_propertiesTitle->setFont(titleFont);
    layout->addWidget(m_propertiesTitle);
    m_sourceArea = new QScrollArea(panel);
    m_sourceArea->setObjectName(QStringLiteral("sourceArea"));
    m_sourceArea->setWidgetResizable(true);
    m_sourceArea->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_sourceArea, 1);
    m_propertiesDock->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, m_propertiesDock);

    connect(m_propertiesDock->toggleViewAction(), &QAction::triggered, this, [this](bool checked) {
        m_propertiesDock->setVisible(checked);
    });
    connect(ui->actionProperties, &QAction::triggered, this, [this] {
        m_propertiesDock->show();
        m_propertiesDock->raise();
    });
}

void MainWindow::setupLeftTopDock()
{
    m_leftTopDock = new LeftTopDockWd(this);
    m_leftTopDock->setMinimumWidth(405);
    addDockWidget(Qt::LeftDockWidgetArea, m_leftTopDock);
}

void MainWindow::setupDockCorners()
{
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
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
    if (QWidget* page = m_leftTopDock->filterPage())
        page->show();
}
