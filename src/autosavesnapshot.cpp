#include "autosavesnapshot.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/stallwatch.h"
#include "logger.h"

namespace {

// How often a wait for the copy's text looks whether the run ends.
constexpr int kCancelCheckMs = 100;

AutosaveSnapshot::TestChild s_testChild = AutosaveSnapshot::TestChild::Normal;
QByteArray s_release;

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// In the copy of the process: the writing and system calls, then the end, which
// runs no clean-up of the parent's objects.
[[noreturn]] void writeInChild(const std::function<QByteArray()>& write, int output, pid_t parent)
{
    // It ends with the program, and leaves the terminal and the log's streams alone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(nothing, stream);
    // A copy that breaks on a half-changed object leaves no core dump; the window writes.
    const rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Nor does it keep the pipes of the program's jobs open, whose ends tell them to stop.
    ::close_range(STDERR_FILENO + 1, unsigned(output) - 1, 0);
    ::close_range(unsigned(output) + 1, ~0U, 0);
    switch (s_testChild) {
    case AutosaveSnapshot::TestChild::Held:
        while (::access(s_release.constData(), F_OK) != 0) {
        }
        break;
    case AutosaveSnapshot::TestChild::Stuck:
        for (;;)
            ::pause();
    case AutosaveSnapshot::TestChild::Failing:
        ::_exit(1);
    case AutosaveSnapshot::TestChild::Normal:
        break;
    }
    const QByteArray text = write();
    ::_exit(!text.isEmpty() && writeAll(output, text.constData(), text.size()) ? 0 : 1);
}

} // namespace

AutosaveSnapshot AutosaveSnapshot::start(const std::function<QByteArray()>& write)
{
    AutosaveSnapshot snapshot;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        LOG_WARNING() << "no pipe for the autosave copy's text:" << strerror(errno);
        return snapshot;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        writeInChild(write, fds[1], parent);
    }
    ::close(fds[1]);
    if (pid < 0) {
        LOG_WARNING() << "no copy of the process for the autosave copy's text:" << strerror(errno);
        ::close(fds[0]);
        return snapshot;
    }
    snapshot.m_pid = pid;
    snapshot.m_output = fds[0];
    return snapshot;
}

QByteArray AutosaveSnapshot::take(const std::atomic_bool& cancel)
{
    if (m_pid <= 0)
        return QByteArray();
    QByteArray text;
    QElapsedTimer still;
    still.start();
    qint64 ticks = StallWatch::cpuTicks(m_pid);
    char buffer[65536];
    bool ended = false;
    while (!ended) {
        if (cancel) {
            LOG_INFO() << "the run ends: the copy of the process writing the autosave text is ended";
            break;
        }
        pollfd readable {m_output, POLLIN, 0};
        const int ready = ::poll(&readable, 1, kCancelCheckMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // Only the end of the pipe is the end of the text; a failed read leaves it partial.
            ended = got == 0;
            if (got <= 0)
                break;
            text.append(buffer, int(got));
            still.restart();
            continue;
        }
        const qint64 now = StallWatch::cpuTicks(m_pid);
        if (now != ticks) {
            ticks = now;
            still.restart();
        } else if (still.elapsed() >= kStuckMs) {
            LOG_WARNING() << "the copy of the process writing the autosave text is stuck; it is ended";
            break;
        }
    }
    if (!ended)
        ::kill(pid_t(m_pid), SIGKILL);
    ::close(m_output);
    m_output = -1;
    int status = 0;
    while (::waitpid(pid_t(m_pid), &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.isEmpty()) {
        LOG_WARNING() << "the copy of the process did not write the autosave text";
        return QByteArray();
    }
    return text;
}

void AutosaveSnapshot::setTestChild(TestChild kind, const QByteArray& release)
{
    s_testChild = kind;
    s_release = release;
}
