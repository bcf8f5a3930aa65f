/*
 * Creates the keyframes dock and keeps it on the controller's current filter. setupKeyframesDock()
 * needs the filter page and the filter controller to exist already, while the timeline dock is
 * optional. The menu action, the dock's toggle action and the page's request all end in
 * onKeyframesDockTriggered().
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include "controllers/filtercontroller.h"
#include "docks/keyframesdock.h"
#include "docks/timelinedock.h"
#include "lefttop/filterswd.h"
#include "qmltypes/qmlproducer.h"

// The keyframes dock: tabbed under the timeline, bound to the current filter and
// sharing the filter page's clip position.

void MainWindow::setupKeyframesDock()
{
    QmlProducer* producer = m_filtersWd->qmlProducer();
    m_keyframesDock = new KeyframesDock(producer, this);
    m_keyframesDock->hide();
    m_keyframesDock->toggleViewAction()->setVisible(false);
    ui->menuView->addAction(m_keyframesDock->toggleViewAction());
    addDockWidget(Qt::BottomDockWidgetArea, m_keyframesDock);
    if (m_timelineDock) {
        tabifyDockWidget(m_timelineDock, m_keyframesDock);
        // Keeps the timeline as the front tab of the pair.
        m_timelineDock->raise();
    }

    KeyframesDock* dock = m_keyframesDock;
    connect(dock->toggleViewAction(), &QAction::triggered, this, &MainWindow::onKeyframesDockTriggered);
    connect(ui->actionKeyframes, &QAction::triggered, this, [this] { onKeyframesDockTriggered(); });
    connect(m_filterController, &FilterController::currentFilterChanged, dock,
            [dock](QmlFilter* filter, QmlMetadata* meta) { dock->setCurrentFilter(filter, meta); });
    // The overload taking a bool is chosen, so the producer receives the dock's visibility as its
    // argument.
    connect(dock, &QDockWidget::visibilityChanged, producer,
            QOverload<bool>::of(&QmlProducer::remakeAudioLevels));
    connect(m_filtersWd, &FiltersWd::keyframesRequested, this, [this] { onKeyframesDockTriggered(); });
}

void MainWindow::onKeyframesDockTriggered(bool checked)
{
    // This slot only brings the dock forward; an unchecked trigger leaves it as it is.
    if (!checked || !m_keyframesDock)
        return;
    m_keyframesDock->show();
    m_keyframesDock->raise();
}
