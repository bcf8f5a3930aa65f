/*
 * Writes focus changes and raw input events to the debug log. setupDiagnostics installs each of
 * the two parts only when its environment variable is non-empty. The three focus slots ignore the
 * objects they are handed and call logFocus, which asks the application for its current state.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include "logger.h"

// Focus and event logging asked for by environment variables.

using namespace MainWindowShared;

void MainWindow::setupDiagnostics()
{
    if (!qEnvironmentVariableIsEmpty("OBSERVE_FOCUS")) {
        connect(qApp, &QApplication::focusChanged, this, &MainWindow::onFocusChanged);
        connect(qApp, &QGuiApplication::focusObjectChanged, this, &MainWindow::onFocusObjectChanged);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::onFocusWindowChanged);
    }
    // The callback is application-wide: Qt hands it events before their receivers see them.
    if (!qEnvironmentVariableIsEmpty("EVENT_DEBUG"))
        QInternal::registerCallback(QInternal::EventNotifyCallback, eventDebugCallback);
}

void MainWindow::logFocus() const
{
    LOG_DEBUG() << "Current focusWidget:" << QApplication::focusWidget();
    LOG_DEBUG() << "Current focusObject:" << QApplication::focusObject();
    LOG_DEBUG() << "Current focusWindow:" << QApplication::focusWindow();
}

void MainWindow::onFocusChanged(QWidget*, QWidget*) const
{
    LOG_DEBUG() << "Focuswidget changed";
    logFocus();
}

void MainWindow::onFocusObjectChanged(QObject*) const
{
    LOG_DEBUG() << "Focusobject changed";
    logFocus();
}

void MainWindow::onFocusWindowChanged(QWindow*) const
{
    LOG_DEBUG() << "Focuswindow changed";
    logFocus();
}

bool MainWindow::eventDebugCallback(void** data)
{
    auto receiver = static_cast<QObject*>(data[0]);
    auto event = static_cast<QEvent*>(data[1]);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        LOG_DEBUG() << event << "->" << receiver;
        break;
    default:
        break;
    }
    // False lets Qt go on and deliver the event; true would mark it as handled here and the
    // receiver would not get it.
    return false;
}
