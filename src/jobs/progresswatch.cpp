/*
 * Looks at a child process once a second and emits hung when processor time, output size and
 * progress reports have all stood still for the bound. A sign of work in check moves the baselines
 * and restarts the clock; progressed restarts just the clock.
 */
#include "progresswatch.h"

#include <QFileInfo>

#include "stallwatch.h"

namespace {
constexpr int kDefaultBoundSeconds = 120;
}

int ProgressWatch::boundSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QOVRA_JOB_STALL_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : kDefaultBoundSeconds;
}

ProgressWatch::ProgressWatch(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ProgressWatch::check);
}

void ProgressWatch::start(qint64 pid, const QString& output)
{
    m_pid = pid;
    m_output = output;
    // With -1 the first check counts as busy and sets the baselines.
    m_cpuTicks = -1;
    m_size = -1;
    m_still.start();
    if (pid > 0)
        m_timer.start();
}

void ProgressWatch::stop()
{
    m_timer.stop();
}

void ProgressWatch::progressed()
{
    m_still.restart();
}

void ProgressWatch::check()
{
    const qint64 ticks = StallWatch::cpuTicks(m_pid);
    if (ticks < 0) {
        stop();
        return;
    }
    const qint64 size = m_output.isEmpty() ? -1 : QFileInfo(m_output).size();
    // Measured from the last busy look, so slow work adds up: with busyTicks at 5, one tick a
    // second counts at the sixth look.
    const bool busy = m_cpuTicks < 0 || ticks - m_cpuTicks > StallWatch::busyTicks();
    if (busy || size != m_size) {
        m_cpuTicks = ticks;
        m_size = size;
        m_still.restart();
        return;
    }
    const int bound = boundSeconds();
    if (m_still.elapsed() >= bound * 1000LL) {
        stop();
        emit hung(bound);
    }
}
