#include "stallwatch.h"

#include <QFile>
#include <QList>
#include <unistd.h>

namespace {

struct ProcessStat {
    qint64 cpuTicks = -1;
    int threads = 0;
};

// User and system time, and the thread count, from /proc/<pid>/stat.
ProcessStat readStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // Numbered from the state, field 3 of proc(5).
    constexpr int kUtime = 14 - 3, kStime = 15 - 3, kThreads = 20 - 3;
    if (fields.size() <= kThreads)
        return {};
    return {fields.at(kUtime).toLongLong() + fields.at(kStime).toLongLong(), fields.at(kThreads).toInt()};
}

}

qint64 StallWatch::cpuTicks(qint64 pid)
{
    return readStat(pid).cpuTicks;
}

qint64 StallWatch::busyTicks()
{
    // A loop that only sleeps and looks at a flag takes a tick now and then.
    static const qint64 ticks = qMax<long>(1, sysconf(_SC_CLK_TCK) / 20);
    return ticks;
}

StallWatch::StallWatch(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &StallWatch::check);
}

void StallWatch::start(qint64 pid)
{
    m_pid = pid;
    m_cpuTicks = -1;
    m_still.start();
    if (pid > 0)
        m_timer.start();
}

void StallWatch::stop()
{
    m_timer.stop();
}

void StallWatch::check()
{
    const ProcessStat stat = readStat(m_pid);
    if (stat.cpuTicks < 0) {
        stop();
        return;
    }
    // What counts is the time taken since the process was last seen busy.
    const bool busy = m_cpuTicks < 0 || stat.cpuTicks - m_cpuTicks > busyTicks();
    if (stat.threads != 1 || busy) {
        m_cpuTicks = stat.cpuTicks;
        m_still.restart();
        return;
    }
    if (m_still.elapsed() >= kStallMs) {
        stop();
        emit stalled();
    }
}
