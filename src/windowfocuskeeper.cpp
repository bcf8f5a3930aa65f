/*
 * Filters every event of the application and, when the window is shown or one of its dialogs
 * hides, queues a request for activation that is carried out only if no other window of the
 * program is active by then.
 */
#include "windowfocuskeeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

WindowFocusKeeper::WindowFocusKeeper(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool WindowFocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show && watched == m_window)
        || (event->type() == QEvent::Hide && isDialogOfWindow(watched)))
        activateLater();
    // Only observes: returning true would keep the event from its receiver.
    return false;
}

bool WindowFocusKeeper::isDialogOfWindow(QObject* object) const
{
    if (!object->isWidgetType() || object == m_window)
        return false;
    auto widget = static_cast<QWidget*>(object);
    // Popups and tool tips are windows with a parent too, but a closing menu must not count as a
    // closing dialog.
    return widget->isWindow() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip
           && widget->parentWidget() && widget->parentWidget()->window() == m_window;
}

void WindowFocusKeeper::activateLater()
{
    // Once the closing dialog has gone; never taken from another window that has it.
    QTimer::singleShot(0, m_window, [window = m_window] {
        if (window->isVisible() && !window->isMinimized() && !QApplication::activeModalWidget()
            && !QApplication::activePopupWidget() && !QApplication::activeWindow())
            window->activateWindow();
    });
}
