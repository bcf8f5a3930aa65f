/*
 * Hands out one lazily created request object and the active window as dialog parent.
 */
#include "windowrequests.h"

#include <QApplication>
#include <QWidget>

WindowRequests& WindowRequests::singleton()
{
    static auto* requests = new WindowRequests;
    return *requests;
}

QWidget* WindowRequests::dialogParent()
{
    return QApplication::activeWindow();
}
