#include "screenselector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>


ScreenSelector::ScreenSelector(QWidget* parent)
    : QFrame(parent)
    , m_selectionInProgress(false)
    , m_selectionRect(-1, -1, -1, -1)
    , m_fixedSize(-1, -1)
    , m_boundingRect(-1, -1, -1, -1)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setWindowOpacity(0.5);
    setCursor(Qt::CrossCursor);
    hide();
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
    m_selectionRect = rect.normalized();
    showRect();
}

void ScreenSelector::showRect()
{
    setGeometry(m_selectionRect);
    setMinimumSize(m_selectionRect.size());
    setMaximumSize(m_selectionRect.size());
}

QPoint ScreenSelector::clampToBounds(const QPoint& point) const
{
    if (m_boundingRect.x() < 0)
        return point;
    return QPoint(qBound(m_boundingRect.left(), point.x(), m_boundingRect.right()),
                  qBound(m_boundingRect.top(), point.y(), m_boundingRect.bottom()));
}

void ScreenSelector::startSelection(QPoint initialPos)
{
    grabMouse();
    grabKeyboard();
    // Over every window of the program, the main one included, while picking.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    if (initialPos.x() >= 0)
        QCursor::setPos(initialPos);
    if (m_fixedSize.width() >= 0) {
        m_selectionInProgress = true;
        setSelectedRect(QRect(m_selectionRect.topLeft(), m_fixedSize));
        show();
    }
    qApp->installEventFilter(this);
}

void ScreenSelector::onMouseMove(const QPoint& global)
{
    const QPoint point = clampToBounds(global);
    if (point != global)
        QCursor::setPos(point);
    if (m_fixedSize.width() >= 0) {
        QRect rect(point.x() - m_fixedSize.width() / 2, point.y() - m_fixedSize.height() / 2, m_fixedSize.width(),
                   m_fixedSize.height());
        if (m_boundingRect.x() >= 0) {
            rect.moveLeft(qBound(m_boundingRect.left(), rect.left(),
                                 qMax(m_boundingRect.left(), m_boundingRect.right() - rect.width() + 1)));
            rect.moveTop(qBound(m_boundingRect.top(), rect.top(),
                                qMax(m_boundingRect.top(), m_boundingRect.bottom() - rect.height() + 1)));
        }
        setSelectedRect(rect);
        emit screenSelected(m_selectionRect);
        emit pointSelected(point);
    } else if (m_selectionInProgress) {
        setSelectedRect(QRect(m_anchor, point));
    }
}

void ScreenSelector::endSelection()
{
    qApp->removeEventFilter(this);
    releaseMouse();
    releaseKeyboard();
    QApplication::restoreOverrideCursor();
    m_selectionInProgress = false;
    hide();
}

bool ScreenSelector::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_fixedSize.width() < 0) {
            m_anchor = clampToBounds(mouse->globalPos());
            m_selectionInProgress = true;
            setSelectedRect(QRect(m_anchor, QSize(1, 1)));
            show();
        }
        return true;
    }
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent*>(event)->globalPos());
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            endSelection();
            emit screenSelected(m_selectionRect);
        }
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endSelection();
            emit cancelled();
        }
        return true;
    default:
        return false;
    }
}
