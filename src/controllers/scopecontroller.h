#ifndef SCOPECONTROLLER_H
#define SCOPECONTROLLER_H

#include <QObject>

#include "sharedframe.h"

class QMainWindow;
class QMenu;

// Builds the scope docks into the main window and passes every displayed frame on.
class ScopeController : public QObject
{
    Q_OBJECT

public:
    ScopeController(QMainWindow* mainWindow, QMenu* menu);

signals:
    void newFrame(const SharedFrame& frame);

private:
    template <class ScopeType> void createScopeDock(QMainWindow* mainWindow, QMenu* menu);
};

#endif
