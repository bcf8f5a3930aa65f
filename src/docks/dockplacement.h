#ifndef DOCKPLACEMENT_H
#define DOCKPLACEMENT_H

#include <QRect>
#include <QSize>

class QDockWidget;
class QMainWindow;

// Keeps the docks of a window where the user can see them after a stored
// arrangement was applied, whichever screen it was made on: every shown dock
// on a screen and at least its minimum size.
class DockPlacement
{
public:
    static void fitOnScreen(QMainWindow& window);
    // The frame of a floating dock moved and sized into the available area.
    static QRect fitted(const QRect& frame, const QSize& minimum, const QRect& available);
    static QSize minimumOf(const QDockWidget& dock);
    // Whether the shown dock lies on a screen, at least its minimum size.
    static bool isSeen(const QDockWidget& dock);

private:
    static void placeFloating(QMainWindow& window, QDockWidget& dock);
};

#endif // DOCKPLACEMENT_H
