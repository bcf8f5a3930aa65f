#ifndef AUTOSAVESNAPSHOT_H
#define AUTOSAVESNAPSHOT_H

#include <QByteArray>

#include <atomic>
#include <functional>

// The text of the project for its autosave copy, written by a copy of the process.
// The engine's writer takes seconds on a long timeline; the copy holds the project
// as it was at the fork, and what the writing changes on the way stays in the copy,
// so the window goes on meanwhile. Only the forking thread lives on in the copy: a
// lock another thread held at that moment is never let go there, so a copy that
// stops making progress is ended, and so is one that fails; the caller then writes
// the text itself.
class AutosaveSnapshot
{
public:
    // A copy that used no processor time and wrote nothing for this long is stuck.
    static constexpr int kStuckMs = 3000;

    // On the window's thread: `write` runs in the copy of the process.
    static AutosaveSnapshot start(const std::function<QByteArray()>& write);
    bool isStarted() const { return m_pid > 0; }
    // On a pool thread, once: the copy's text, or a null array when it failed or
    // was ended when `cancel` was set.
    QByteArray take(const std::atomic_bool& cancel);

    // For tests: a copy that works on without writing until the file `release`
    // exists, one that waits for ever, one that fails.
    enum class TestChild { Normal, Held, Stuck, Failing };
    static void setTestChild(TestChild kind, const QByteArray& release = QByteArray());

private:
    qint64 m_pid = -1;
    int m_output = -1;
};

#endif
