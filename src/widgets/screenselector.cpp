/*
 * Lets the user pick a screen rectangle by taking over the mouse and keyboard. startSelection()
 * grabs both and installs the object as an application-wide event filter; eventFilter() then hands
 * presses, moves and releases to the handlers, which change m_selectionRect and lay the overlay
 * over it. Without a fixed size a press anchors the rectangle and moves stretch it; with one, it
 * follows the cursor from the start. A left release or Escape runs endSelection(), which undoes
 * the grabs, filter and cursor before the outcome is signalled.
 */
#include "screenselector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

ScreenSelector::ScreenSelector(QWidget* parent)
    : QFrame(parent)
    , m_selectionInProgress(false)
    , m_selectionRect(-1, -1, -1, -1)
    , m_selectionPoint(-1, -1)
    , m_fixedSize(-1, -1)
    , m_boundingRect(-1, -1, -1, -1)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setWindowOpacity(0.5);
    // As a window of its own, whatever the parent, the overlay takes its geometry in screen
    // coordinates, the ones the event filter works in.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    hide();
    setCursor(Qt::CrossCursor);
}

void ScreenSelector::setBoundingRect(const QRect& rect)
{
    m_boundingRect = rect;
}

void ScreenSelector::setFixedSize(const QSize& size)
{
    m_fixedSize = size;
}

void ScreenSelector::setSelectedRect(const QRect& rect)
{
    m_selectionRect = rect;
    placeFrame();
}

// The rectangle is kept as dragged, which may run right to left; the frame covers it either way.
void ScreenSelector::placeFrame()
{
    const QRect area = m_selectionRect.normalized();
    // Limits left by the previous call clip setGeometry(), so a growing area gets its size from
    // the new minimum and a shrinking one from the new maximum.
    setGeometry(area);
    setMinimumSize(area.size());
    setMaximumSize(area.size());
}

bool ScreenSelector::hasFixedSize() const
{
    return m_fixedSize.width() >= 0;
}

bool ScreenSelector::hasBounds() const
{
    return m_boundingRect.left() >= 0;
}

void ScreenSelector::startSelection()
{
    startSelection(QPoint(-1, -1));
}

void ScreenSelector::startSelection(QPoint initialPos)
{
    m_selectionInProgress = false;
    grabMouse();
    grabKeyboard();
    // Over every window of the program, the main one included, while picking.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    m_selectionPoint = initialPos.x() < 0 ? QCursor::pos() : initialPos;
    QCursor::setPos(m_selectionPoint);
    if (hasFixedSize()) {
        m_selectionInProgress = true;
        // Only the size changes; the last corner stays until a move centres the rectangle on the
        // cursor. The selection already counts as begun, so a press is ignored and the left
        // release ends it.
        m_selectionRect.setSize(m_fixedSize);
        placeFrame();
        show();
    }
    qApp->installEventFilter(this);
}

void ScreenSelector::onMousePress(QMouseEvent* event, const QPoint& position)
{
    if (event->button() != Qt::LeftButton || m_selectionInProgress)
        return;
    m_selectionInProgress = true;
    show();
    setSelectedRect(QRect(position, QSize(1, 1)));
}

void ScreenSelector::onMouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selectionInProgress)
        return;
    endSelection();
    emit screenSelected(m_selectionRect);
}

void ScreenSelector::onMouseMove(const QPoint& position)
{
    if (hasBounds() && !m_boundingRect.contains(position)) {
        // Back to the nearest edge pixel, leaving the selection as it was: with bounds 1920 wide
        // from 0, x = 2000 becomes 1919.
        QCursor::setPos(qBound(m_boundingRect.left(), position.x(), m_boundingRect.right()),
                        qBound(m_boundingRect.top(), position.y(), m_boundingRect.bottom()));
        return;
    }
    if (!m_selectionInProgress)
        return;
    if (hasFixedSize())
        moveFixedRect(position);
    else
        dragTo(position);
}

// The corner under the cursor stays just outside, so a drag of n pixels selects n.
void ScreenSelector::dragTo(const QPoint& position)
{
    // Anchor 100 and cursor 150 give a right edge of 149, width 50; cursor 50 gives width -50. On
    // the anchor's own column the width would be 0, so the previous edge stays.
    if (position.x() != m_selectionRect.left())
        m_selectionRect.setRight(position.x() - 1);
    if (position.y() != m_selectionRect.top())
        m_selectionRect.setBottom(position.y() - 1);
    placeFrame();
}

void ScreenSelector::moveFixedRect(const QPoint& position)
{
    const int width = m_fixedSize.width();
    const int height = m_fixedSize.height();
    int left = position.x() - width / 2;
    int top = position.y() - height / 2;
    if (hasBounds()) {
        // The outer qMax() wins when the bounds are smaller than the fixed size: the rectangle
        // then starts at their left edge.
        left = qMax(m_boundingRect.left(), qMin(left, m_boundingRect.right() - width));
        top = qMax(m_boundingRect.top(), qMin(top, m_boundingRect.bottom() - height));
    }
    m_selectionPoint = position;
    m_selectionRect = QRect(left, top, width, height);
    emit screenSelected(m_selectionRect);
    emit pointSelected(m_selectionPoint);
    placeFrame();
}

void ScreenSelector::endSelection()
{
    qApp->removeEventFilter(this);
    releaseMouse();
    releaseKeyboard();
    // Takes one cursor off a stack, so it must pair with the one set in startSelection().
    QApplication::restoreOverrideCursor();
    m_selectionInProgress = false;
    hide();
}

bool ScreenSelector::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto mouse = static_cast<QMouseEvent*>(event);
        onMousePress(mouse, mouse->screenPos().toPoint());
        // Swallowed, so the widget under the cursor does not react to the picking click.
        return true;
    }
    case QEvent::MouseButtonRelease:
        onMouseRelease(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent*>(event)->screenPos().toPoint());
        return true;
    case QEvent::KeyPress: {
        auto key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            endSelection();
            emit cancelled();
        }
        key->accept();
        return true;
    }
    default:
        return false;
    }
}
