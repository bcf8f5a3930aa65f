#ifndef BACKGROUNDCALL_H
#define BACKGROUNDCALL_H

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <optional>
#include <utility>

// Runs a long call on a thread of its own while the GUI thread keeps repainting and
// serving timers and queued calls; keyboard and mouse input wait until it returns,
// so nothing the user does can start while the call is half done.
class BackgroundCall
{
public:
    template <class Function>
    static auto run(Function function) -> decltype(function())
    {
        using Result = decltype(function());
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return function();
        std::optional<Result> result;
        QThread* thread = QThread::create([&result, &function] { result.emplace(function()); });
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        // finished is queued to this thread, so it cannot be missed before exec.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop also ends when the application quits; the call may still be
        // waiting for onAppThread.
        while (!thread->wait(10))
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        delete thread;
        return std::move(*result);
    }

    // For the parts of a background call that must run where the window runs:
    // it waits for them there.
    template <class Function>
    static void onAppThread(Function function)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            function();
        else
            QMetaObject::invokeMethod(app, function, Qt::BlockingQueuedConnection);
    }
};

#endif // BACKGROUNDCALL_H
