/*
 * Puts a scope in a scroll area and lets the dock's toggle action make and cut its frame
 * connection, which is held in one handle.
 */
#include "scopedock.h"

#include <QAction>
#include <QResizeEvent>
#include <QScrollArea>

#include "controllers/scopecontroller.h"
#include "logger.h"
#include "mltcontroller.h"
#include "widgets/scopes/scopewidget.h"

ScopeDock::ScopeDock(ScopeController* controller, ScopeWidget* scope)
    : QDockWidget()
    , m_controller(controller)
    , m_scope(scope)
{
    setObjectName(scope->objectName() + QStringLiteral("Dock"));
    auto area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(scope);
    setWidget(area);
    setWindowTitle(scope->getTitle());
    connect(toggleViewAction(), &QAction::toggled, this, &ScopeDock::onActionToggled);
}

void ScopeDock::onActionToggled(bool checked)
{
    if (checked) {
        // Without this test a second switch-on would deliver each frame twice.
        if (!m_feed)
            m_feed = connect(m_controller, &ScopeController::newFrame, m_scope, &ScopeWidget::onNewFrame);
        Mlt::Controller::singleton().refreshConsumer(false);
    } else {
        disconnect(m_feed);
        // Emptied so that the next switch-on connects again.
        m_feed = QMetaObject::Connection();
    }
}

void ScopeDock::resizeEvent(QResizeEvent* event)
{
    // A dock of 800 by 300 is horizontal; a square one counts as vertical.
    m_scope->setOrientation(width() > height() ? Qt::Horizontal : Qt::Vertical);
    QDockWidget::resizeEvent(event);
}
