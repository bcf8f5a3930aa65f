#ifndef DOCKARRANGEMENT_H
#define DOCKARRANGEMENT_H

#include <QList>

class QDockWidget;
class QMainWindow;

// The built-in arrangements of the Color and Audio layouts, laid out for the
// window as it is: the docks a layout shows sit side by side, none behind
// another's tab, sized in proportion to the window. Docks the arrangements do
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
    static void resizeTo(QMainWindow& window, QDockWidget* dock, double share, Qt::Orientation orientation);
};

#endif // DOCKARRANGEMENT_H
