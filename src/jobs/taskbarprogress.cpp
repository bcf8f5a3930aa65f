/*
 * Broadcasts a progress value and a visible flag together on the session bus, after each
 * setProgress or resetProgress. Both stay silent until setParentWindow has supplied a window.
 */
#include "taskbarprogress.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

TaskbarProgress* TaskbarProgress::instance()
{
    static TaskbarProgress* progress = new TaskbarProgress;
    return progress;
}

void TaskbarProgress::setParentWindow(QWidget* window)
{
    // Resets the stored state without sending it.
    m_window = window;
    m_visible = false;
    m_value = 0;
}

void TaskbarProgress::setProgress(int value)
{
    // The QPointer turns null when the window is destroyed, which silences later calls too.
    if (!m_window)
        return;
    m_visible = true;
    m_value = qBound(0, value, 100);
    publish();
}

void TaskbarProgress::resetProgress()
{
    if (!m_window)
        return;
    m_visible = false;
    m_value = 0;
    publish();
}

void TaskbarProgress::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createSignal("/org/qovra/launcherentry",
                                                      "com.canonical.Unity.LauncherEntry", "Update");
    // The message carries a fraction from 0 to 1: 42 goes out as 0.42, and 250, bounded to 100, as
    // 1.0.
    const QVariantMap properties {{"progress", m_value / 100.0}, {"progress-visible", m_visible}};
    message << QString("application://%1.desktop").arg(QCoreApplication::applicationName().toLower())
            << properties;
    bus.send(message);
}
