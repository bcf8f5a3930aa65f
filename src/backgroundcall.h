#ifndef BACKGROUNDCALL_H
#define BACKGROUNDCALL_H

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <optional>
#include <utility>

// Runs a long call on a thread of its own while the GUI thread keeps repainting and
// serving timers and queued calls; keyboard and mouse input wait until it returns,
// so nothing the user does can start while the call is half done.
class BackgroundCall
{
public:
    // While one lives, the user's input reaches the program whenever its window
    // shows: a modal dialog, the only one that then takes input, to stop the call.
    class InputWindow
    {
    public:
        explicit InputWindow(QWidget* window)
            : m_previous(s_inputWindow)
        {
            s_inputWindow = window;
        }
        ~InputWindow() { s_inputWindow = m_previous; }
        InputWindow(const InputWindow&) = delete;
        InputWindow& operator=(const InputWindow&) = delete;

    private:
        QPointer<QWidget> m_previous;
    };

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
        bool finished = false;
        QObject::connect(thread, &QThread::finished, &loop, [&finished, &loop] {
            finished = true;
            loop.quit();
        });
        const QPointer<QWidget> inputWindow = s_inputWindow;
        ShowWatch watch(inputWindow, loop);
        thread->start();
        // finished is queued to this thread, so it cannot be missed before exec.
        while (!finished && !loop.exec(inputWindow && inputWindow->isVisible() ? QEventLoop::AllEvents
                                                                                  : QEventLoop::ExcludeUserInputEvents)) {
        }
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

private:
    // Ends a turn of the loop when the input window shows or hides, so the next
    // turn lets input through or holds it back.
    class ShowWatch : public QObject
    {
    public:
        ShowWatch(QWidget* window, QEventLoop& loop)
            : m_loop(loop)
        {
            if (window)
                window->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
                m_loop.exit(0);
            return QObject::eventFilter(watched, event);
        }

    private:
        QEventLoop& m_loop;
    };

    static inline QPointer<QWidget> s_inputWindow;
};

#endif // BACKGROUNDCALL_H
