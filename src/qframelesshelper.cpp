/*
 * Gives a frameless window its resize borders, caption dragging and maximise/restore by filtering
 * events at two levels. The filter on the widget follows state changes and keeps m_handle pointing
 * at the current QWindow; the filter on that QWindow receives the mouse. Each mouse event is
 * classified by hitTest, and the resulting area selects a cursor, a system move, a system resize
 * or a maximise toggle. State changes decide whether the borders are active, and on X11 they also
 * start a delayed check that fills the screen by hand if nothing else did.
 */
#include "qframelesshelper.h"

#include <QGuiApplication>

#include <QScreen>

#include <QTimer>

#include "logger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

QFramelessHelper::QFramelessHelper(QWidget* window, bool resizable, bool shadow, bool native,
                                   QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_resizable(resizable)
    , m_shadow(shadow)
    , m_native(native)
{
    // Both attributes are application-wide. They keep child widgets from getting native windows of
    // their own, which would receive mouse input directly and bypass the filter on the top-level
    // handle.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    QApplication::setAttribute(Qt::AA_NativeWindows, false);
    if (!m_window)
        return;
    LOG_DEBUG() << m_window->metaObject()->className() << m_window->windowFlags();
    m_window->setWindowFlags(m_window->windowFlags() | Qt::FramelessWindowHint);
    m_window->installEventFilter(this);
    m_window->setAttribute(Qt::WA_DontCreateNativeAncestors);
    // No compositor frame extension here: the window manager draws no shadow
    // for a frameless window, so the shadow flag is only kept.
    m_window->winId();
    // The winId() call above forces the native window into existence, so there is normally a
    // handle to filter already.
    watchWindowHandle();
}

// Takes a position in window coordinates. Borders are tested before the title bar, so the top
// strip of a caption resizes rather than moves while m_resizable is set.
QFramelessHelper::HitArea QFramelessHelper::hitTest(const QPoint& pos) const
{
    if (!m_window)
        return Client;
    const int x = pos.x(), y = pos.y();
    if (m_resizable) {
        // With w = 800 and b = 8, x from 0 to 7 counts as left and x from 793 to 799 as right.
        const int w = m_window->width(), h = m_window->height(), b = m_borderWidth;
        const bool left = x < b, right = x > w - b, top = y < b, bottom = y > h - b;
        // Corners must come before single edges, because a corner point satisfies both edge tests
        // and would otherwise resize in one direction only.
        if (top && left)
            return TopLeft;
        if (bottom && left)
            return BottomLeft;
        if (right && top)
            return TopRight;
        if (right && bottom)
            return BottomRight;
        if (left)
            return Left;
        if (right)
            return Right;
        if (top)
            return Top;
        if (bottom)
            return Bottom;
    }
    if (m_titleBar && m_window->isAncestorOf(m_titleBar)) {
        const QRect atOrigin(QPoint(0, 0), m_titleBar->size());
        const QRect placed(m_titleBar->mapTo(m_window, QPoint(0, 0)), m_titleBar->size());
        if (atOrigin.contains(pos) && placed.contains(pos)) {
            QWidget* child = m_titleBar->childAt(m_titleBar->mapFrom(m_window, pos));
            if (!child)
                return Caption;
            // Subclasses count too: a search field or menu bar of our own must
            // stay usable in the title bar.
            if (child->inherits("QMenuBar"))
                return Default;
            // Client and Default have the same effect in handleWindowMouse: the press is neither a
            // move nor a resize and goes on to the widget.
            if (child->inherits("QAbstractButton") || child->inherits("QLineEdit"))
                return Client;
            // Other children, such as a plain label, still act as part of the draggable caption.
            return Caption;
        }
    }
    return Client;
}

// An empty result means "not a border"; handleWindowMouse and updateCursor both rely on that as
// their test.
Qt::Edges QFramelessHelper::edgesOf(HitArea area)
{
    switch (area) {
    case Left: return Qt::LeftEdge;
    case Right: return Qt::RightEdge;
    case Top: return Qt::TopEdge;
    case Bottom: return Qt::BottomEdge;
    case TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case TopRight: return Qt::TopEdge | Qt::RightEdge;
    case BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return Qt::Edges();
    }
}

Qt::CursorShape QFramelessHelper::cursorOf(HitArea area)
{
    switch (area) {
    case Left:
    case Right: return Qt::SizeHorCursor;
    case Top:
    case Bottom: return Qt::SizeVerCursor;
    case TopLeft:
    case BottomRight: return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

bool QFramelessHelper::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

// Null is accepted and leaves the window without a caption area.
void QFramelessHelper::setTitleBar(QWidget* titleBar)
{
    if (m_titleBar)
        m_titleBar->removeEventFilter(this);
    m_titleBar = titleBar;
    if (m_titleBar)
        m_titleBar->installEventFilter(this);
}

bool QFramelessHelper::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    // Moves and resizes go through QWindow here; only Windows messages would
    // need an answer, and this build has none to give.
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    Q_UNUSED(result)
    return false;
}

bool QFramelessHelper::eventFilter(QObject* watched, QEvent* event)
{
    // Only here can an event be swallowed; those of the widget itself are observed and passed on.
    if (m_handle && watched == m_handle)
        return handleWindowMouse(event);
    if (m_window && watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            onWindowStateChanged();
            break;
        case QEvent::Show:
            m_window->setAttribute(Qt::WA_Mapped);
            watchWindowHandle();
            break;
        // Qt can recreate the native window, for instance after a change of flags, and the filter
        // must then move to the new handle.
        case QEvent::WinIdChange:
            watchWindowHandle();
            break;
        default:
            break;
        }
    }
    return false;
}

void QFramelessHelper::onWindowStateChanged()
{
    m_movable = m_window->windowState() == Qt::WindowNoState;
    m_resizable = m_movable;
    m_window->setContentsMargins(m_window->isMaximized() ? m_maximizedMargins : QMargins());
    // The 300 ms leave a window manager time to carry out the request before the fallback looks at
    // the geometry.
    if (m_window->isMaximized() && QGuiApplication::platformName() == QLatin1String("xcb"))
        QTimer::singleShot(300, this, &QFramelessHelper::fillScreenWithoutWindowManager);
    else if (m_filledScreen && m_window->windowState() == Qt::WindowNoState) {
        // Runs only on a return to the plain normal state, so minimising a filled window keeps the
        // saved geometry for later.
        m_filledScreen = false;
        m_window->setGeometry(m_geometryBeforeFill);
    }
    emit maximizedChanged(!m_movable);
}

// On X11 a window manager carries out the maximise request; without one (a bare X
// server, some kiosk set-ups) the window would stay at its normal size.
void QFramelessHelper::fillScreenWithoutWindowManager()
{
    // The window may have been restored or destroyed during the delay, so everything is checked
    // again.
    if (!m_window || !m_window->isMaximized() || !m_window->screen())
        return;
    const QRect area = m_window->screen()->availableGeometry();
    // A match with or without the frame means the window already covers the available area.
    if (m_window->frameGeometry() == area || m_window->geometry() == area)
        return;
    // Saved only on the first fill. A second maximise event would otherwise store the filled size,
    // say 1920x1080, over the normal 800x600, and restoring would change nothing.
    if (!m_filledScreen) {
        m_geometryBeforeFill = m_window->geometry();
        m_filledScreen = true;
    }
    m_window->setGeometry(area);
}

void QFramelessHelper::watchWindowHandle()
{
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    // Called from several events, so an unchanged handle, null included, is left alone.
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

// The window handle sees every mouse event before any child widget does, so
// borders that overlap children still resize.
bool QFramelessHelper::handleWindowMouse(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseMove)
        return false;
    auto mouse = static_cast<QMouseEvent*>(event);
    const HitArea area = hitTest(mouse->localPos().toPoint());
    if (type == QEvent::MouseMove) {
        // While a button is held the cursor stays as it is, so dragging inside a widget across a
        // border doesn't make it flicker.
        if (mouse->buttons() == Qt::NoButton)
            updateCursor(area, mouse->localPos().toPoint());
        return false;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonDblClick) {
        // A double click on a border or a widget is not consumed.
        if (area != Caption)
            return false;
        if (m_window->isMaximized())
            m_window->showNormal();
        else
            m_window->showMaximized();
        return true;
    }
    // The platform may refuse a system move or resize; the false it returns then lets the press
    // reach the widgets.
    if (area == Caption)
        return m_handle->startSystemMove();
    const Qt::Edges edges = edgesOf(area);
    if (edges)
        return m_handle->startSystemResize(edges);
    return false;
}

void QFramelessHelper::updateCursor(HitArea area, const QPoint& pos)
{
    const Qt::Edges edges = edgesOf(area);
    if (edges) {
        m_handle->setCursor(cursorOf(area));
        // Remembers that the handle shows a resize cursor, so the reset below happens once on
        // leaving the border and not on every move.
        m_edgeCursor = true;
    } else if (m_edgeCursor) {
        // Give the widget under the pointer its own cursor back.
        QWidget* under = m_window->childAt(pos);
        m_handle->setCursor((under ? under : m_window.data())->cursor());
        m_edgeCursor = false;
    }
}

void QFramelessHelper::showMinimized()
{
    if (m_window)
        m_window->showMinimized();
}

void QFramelessHelper::showMaximized()
{
    if (m_window)
        m_window->showMaximized();
}

void QFramelessHelper::showNormal()
{
    if (m_window)
        m_window->showNormal();
}

// Emits at once, ahead of the state event; onWindowStateChanged emits again when that arrives, so
// receivers must accept repeats.
void QFramelessHelper::switchMaximizedNormal()
{
    if (m_window && m_window->isMaximized()) {
        m_window->showNormal();
        emit maximizedChanged(false);
    } else {
        if (m_window)
            m_window->showMaximized();
        emit maximizedChanged(true);
    }
}
