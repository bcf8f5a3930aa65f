/*
 * Creates the frameless helper as a child of the main window and passes native events to it,
 * reporting them unhandled when the helper is null.
 */
#include "qframelessmainwindow.h"

#include "qframelesshelper.h"

QFramelessMainWindow::QFramelessMainWindow(QWidget* parent, bool resizable, bool shadow, bool native)
    : QMainWindow(parent)
{
    m_framelessHelper = new QFramelessHelper(this, resizable, shadow, native, this);
}

bool QFramelessMainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return m_framelessHelper ? m_framelessHelper->nativeEvent(eventType, message, result) : false;
}
