#ifndef DOCKARRANGEMENT_H
#define DOCKARRANGEMENT_H

#include <QList>

class QDockWidget;
class QMainWindow;

// The built-in arrangements of the Color and Audio layouts, laid out for the
// window as it is: the docks a layout shows sit side by side, sized in
// proportion to the window; only where a grid has no room does a dock go
// behind another's tab. Docks the arrangements do
// not name keep their places.
class DockArrangement
{
public:
    static void arrangeColor(QMainWindow& window);
    static void arrangeAudio(QMainWindow& window);

private:
    static QDockWidget* dock(QMainWindow& window, const char* name);
    // Docks the shown ones, hides the other docks the arrangements name.
    static void showOnly(QMainWindow& window, const QList<QDockWidget*>& shown);
    static void placeBase(QMainWindow& window);
    // Puts behind (when there is one) into a tab behind front, front showing.
    static void tabBehind(QMainWindow& window, QDockWidget* front, QDockWidget* behind);
    static void resizeTo(QMainWindow& window, QDockWidget* dock, double share, Qt::Orientation orientation);
};

#endif // DOCKARRANGEMENT_H
