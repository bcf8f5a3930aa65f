/*
 * Moves and sizes floating docks so that they lie within the usable area of a screen. fitOnScreen
 * passes each shown floating dock to placeFloating, which finds the area, lets fitted compute the
 * rectangle and applies it when it differs. isSeen makes a similar check for docked and floating
 * docks without changing anything.
 */
#include "dockplacement.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace {

// A docked widget's position is relative to its parent, so it is mapped to the screen; a floating
// one already has global coordinates.
QRect globalFrame(const QDockWidget& dock)
{
    if (dock.isFloating())
        return dock.frameGeometry();
    return QRect(dock.mapToGlobal(QPoint(0, 0)), dock.size());
}

QRect availableFor(const QWidget& widget, const QRect& frame)
{
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = widget.window()->screen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

// The explicit minimum may be zero while the contents still need room, so the larger value is
// taken for width and height separately.
QSize DockPlacement::minimumOf(const QDockWidget& dock)
{
    return dock.minimumSize().expandedTo(dock.minimumSizeHint());
}

// The available size wins over the minimum, which also keeps the qBound limits in order. A frame
// 400 wide at left 1800 in an area from 0 to 1919 has the limit 1919 - 400 + 1 = 1520 and moves
// there.
QRect DockPlacement::fitted(const QRect& frame, const QSize& minimum, const QRect& available)
{
    QRect result(frame.topLeft(), frame.size().expandedTo(minimum).boundedTo(available.size()));
    result.moveLeft(qBound(available.left(), result.left(), available.right() - result.width() + 1));
    result.moveTop(qBound(available.top(), result.top(), available.bottom() - result.height() + 1));
    return result;
}

void DockPlacement::placeFloating(QMainWindow& window, QDockWidget& dock)
{
    const QRect frame = dock.frameGeometry();
    // A frame on no screen goes to the window's screen.
    QRect available = availableFor(window, frame);
    if (!QGuiApplication::screenAt(frame.center()) && window.screen())
        available = window.screen()->availableGeometry();
    if (available.isEmpty())
        return;
    // The frame adds the title bar and borders to the dock's own geometry.
    const QSize border = frame.size() - dock.size();
    const QRect target = fitted(frame, minimumOf(dock) + border, available);
    if (target == frame)
        return;
    // resize counts without the frame, while move places the frame's corner.
    dock.resize(target.size() - border);
    dock.move(target.topLeft());
}

void DockPlacement::fitOnScreen(QMainWindow& window)
{
    const auto docks = window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QDockWidget* dock : docks) {
        if (!dock->isHidden() && dock->isFloating())
            placeFloating(window, *dock);
    }
}

bool DockPlacement::isSeen(const QDockWidget& dock)
{
    // A hidden dock has no place on screen to check, so it passes.
    if (dock.isHidden())
        return true;
    const QRect frame = globalFrame(dock);
    const QRect available = availableFor(dock, frame);
    const QSize minimum = minimumOf(dock);
    return QGuiApplication::screenAt(frame.center()) && available.contains(frame)
           && dock.width() >= minimum.width() && dock.height() >= minimum.height();
}
