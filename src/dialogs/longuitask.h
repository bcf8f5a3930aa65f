#ifndef LONGUITASK_H
#define LONGUITASK_H

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <type_traits>

// Modal progress for a long operation started on the GUI thread. It shows up
// only when the operation still runs 2 s after the task was made, and keeps the
// event loop turning, either at each reported step or while waiting for a
// future of a pool task.
class LongUiTask : public QProgressDialog
{
    Q_OBJECT

public:
    // Without a parent the default parent (the main window, once it set
    // itself) is used.
    explicit LongUiTask(const QString& title, QWidget* parent = nullptr);
    ~LongUiTask() override;

    // Step `current` of `count`; a count of 0 turns the bar back into a busy one.
    void updateProgress(const QString& text, int current, int count);
    // Gives the dialog a Cancel button. Only the user's cancel (the button
    // or closing the dialog) counts: cancel() hides a dialog for a message box.
    void allowCancel();
    bool cancelRequested() const { return m_cancelRequested; }

    // Polls the future every 100 ms while processing events; returns its result.
    template <class T>
    T wait(const QString& text, const QFuture<T>& future)
    {
        setLabelText(text);
        setRange(0, 0);
        while (!future.isFinished()) {
            setValue(0);
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
        if constexpr (std::is_void<T>::value)
            return;
        else
            return future.result();
    }

    // Hides the newest task's dialog, so it is not left over a message box.
    static void cancel();
    static LongUiTask* current();
    static void setDefaultParent(QWidget* parent);

private:
    bool m_cancelRequested = false;
    static LongUiTask* s_current;
    static QPointer<QWidget> s_defaultParent;
};

#endif
