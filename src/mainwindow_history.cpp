#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QUndoView>

// The history dock: the undo stack as a list, a click going back to that step.

void MainWindow::setupHistoryDock()
{
    m_historyDock = new QDockWidget(tr("History"), this);
    m_historyDock->setObjectName(QStringLiteral("historyDock"));
    m_historyDock->hide();
    m_historyDock->setWindowIcon(ui->actionHistory->icon());
    m_historyDock->toggleViewAction()->setIcon(ui->actionHistory->icon());
    m_historyDock->setMinimumWidth(150);
    m_historyDock->toggleViewAction()->setVisible(false);
    ui->menuView->addAction(m_historyDock->toggleViewAction());

    auto view = new QUndoView(m_undoStack, m_historyDock);
    view->setObjectName(QStringLiteral("historyView"));
    view->setAlternatingRowColors(true);
    view->setSpacing(2);
    m_historyDock->setWidget(view);
    addDockWidget(Qt::RightDockWidgetArea, m_historyDock);

    connect(m_historyDock->toggleViewAction(), &QAction::triggered, this, &MainWindow::onHistoryDockTriggered);
    connect(ui->actionHistory, &QAction::triggered, this, [this] { onHistoryDockTriggered(); });
    // The stack's own signals enable them once there is something to undo.
    ui->actionUndo->setEnabled(false);
    ui->actionRedo->setEnabled(false);
}

void MainWindow::onHistoryDockTriggered(bool checked)
{
    if (!checked || !m_historyDock)
        return;
    // It floats from its first showing: a floating dock made hidden at start
    // is a top-level window that can take the activation from the player.
    if (!m_historyDockShown && !m_historyDock->isVisible())
        m_historyDock->setFloating(true);
    m_historyDockShown = true;
    m_historyDock->show();
    m_historyDock->raise();
}
