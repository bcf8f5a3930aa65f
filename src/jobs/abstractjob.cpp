/*
 * Runs a child process as a job and turns its end into a finished signal. start resets the state
 * of a run, startChild launches the program, and onChildEnded passes the end on either to
 * startAgain, when a restart is pending, or to onFinished, which looks at a stop first, then at a
 * failure reason, then at the exit status. stop, failWith and restartChild all end the child
 * through endChild and differ in what they leave behind for that decision. A child that cannot
 * start is reported by onErrorOccurred instead.
 */
#include "abstractjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "logger.h"
#include "postjobaction.h"

namespace {
constexpr int kChildNice = 10;
}

AbstractJob::AbstractJob(const QString& name)
    : QProcess(nullptr)
    , m_label(name)
{
    setObjectName(name);
    m_parentPid = ::getpid();
    qRegisterMetaType<QStandardItem*>();
    connect(this, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &AbstractJob::onChildEnded);
    connect(this, &QProcess::readyRead, this, &AbstractJob::onReadyRead);
    connect(this, &QProcess::started, this, &AbstractJob::onStarted);
    connect(this, &QProcess::errorOccurred, this, &AbstractJob::onErrorOccurred);
    connect(this, &AbstractJob::progressUpdated, this, &AbstractJob::onProgressUpdated);
}

AbstractJob::~AbstractJob()
{
    killChild();
}

void AbstractJob::killChild()
{
    // Signals are silenced for good: the end of a child killed on destruction
    // must not reach this half-destroyed job or re-enter the queue deleting it.
    blockSignals(true);
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(5000);
    }
}

void AbstractJob::removeUnfinishedProxy()
{
    const QString name = objectName();
    if (name.contains("proxies") && name.contains(".pending.") && !m_succeeded)
        QFile::remove(name);
}

bool AbstractJob::isActive() const
{
    return state() != QProcess::NotRunning;
}

void AbstractJob::appendToLog(const QString& text)
{
    QMutexLocker locker(&m_logMutex);
    // The size is tested before appending, so the last text may carry the log past the cap.
    if (m_log.size() < kLogCap)
        m_log.append(text);
}

// For lines about the job itself, which must reach the log even when the child's output has filled
// it.
void AbstractJob::appendUncapped(const QString& text)
{
    QMutexLocker locker(&m_logMutex);
    m_log.append(text);
}

QString AbstractJob::log() const
{
    QMutexLocker locker(&m_logMutex);
    return m_log;
}

QTime AbstractJob::estimateRemaining(int percent) const
{
    if (percent == 0 || percent == m_startingPercent)
        return QTime();
    // The start is subtracted because the timer restarts at 1 percent: 10000 ms at 21 percent are
    // 500 ms for each of 20 percent, so 79 * 500 = 39500 ms remain.
    const qint64 ms = m_estimateTimer.elapsed() / (percent - m_startingPercent) * (100 - percent);
    // Both bounds lie outside a day's milliseconds, so an estimate below zero or of 24 hours and
    // more becomes an invalid QTime.
    return QTime::fromMSecsSinceStartOfDay(int(qBound<qint64>(-1, ms, 24LL * 3600 * 1000)));
}

QTime AbstractJob::totalTime() const
{
    if (!m_totalTimer.isValid())
        return QTime(0, 0);
    const qint64 ms = m_totalMs >= 0 ? m_totalMs : m_totalTimer.elapsed();
    return QTime::fromMSecsSinceStartOfDay(int(qMin<qint64>(ms, 24LL * 3600 * 1000)));
}

void AbstractJob::setPostJobAction(PostJobAction* action)
{
    // The job owns the action. Resetting to the pointer already held would delete it and keep the
    // dangling pointer.
    if (action != m_postJobAction.get())
        m_postJobAction.reset(action);
}

QString AbstractJob::programPath(const QString& name)
{
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

// Launches nothing itself: it clears what the previous run left behind, and an override starts the
// child with startChild.
void AbstractJob::start()
{
    m_ran = true;
    m_stopped = false;
    m_succeeded = false;
    m_failure.clear();
    ++m_run;
    m_estimateTimer.start();
    m_startingPercent = 0;
    m_totalTimer.start();
    m_totalMs = -1;
    emit progressUpdated(m_item, 0);
}

void AbstractJob::stop()
{
    endChild();
    // onFinished tests this first, so a stop outweighs a failure reason and the exit code.
    m_stopped = true;
}

void AbstractJob::restartChild(const QString& reason)
{
    if (m_stopped || state() == QProcess::NotRunning)
        return;
    LOG_WARNING() << reason << objectName();
    appendUncapped(reason + '\n');
    m_restartPending = true;
    endChild();
}

void AbstractJob::onChildEnded(int exitCode, QProcess::ExitStatus exitStatus)
{
    // A stop that came after restartChild wins. The flag is cleared on both paths, so it cannot
    // restart a later run.
    if (m_restartPending && !m_stopped) {
        m_restartPending = false;
        startAgain();
        return;
    }
    m_restartPending = false;
    onFinished(exitCode, exitStatus);
}

void AbstractJob::startAgain(const QString& reason)
{
    // Read before the new start, so that the old run's last output stands ahead of the reason and
    // of anything new.
    if (isOpen())
        appendToLog(QString::fromUtf8(readAll()));
    if (!reason.isEmpty())
        appendToLog(reason + '\n');
    start();
}

void AbstractJob::failWith(const QString& reason)
{
    // The first reason is kept: the child may still be ending when another fault is noticed.
    if (m_stopped || !m_failure.isEmpty() || state() == QProcess::NotRunning)
        return;
    LOG_ERROR() << "job failed:" << reason << objectName();
    m_failure = reason;
    endChild();
}

void AbstractJob::endChild()
{
    closeWriteChannel();
    terminate();
    // A child stuck in a write ignores the request to end.
    QTimer::singleShot(m_killDelayMs, this, [this, run = m_run] {
        if (run == m_run && state() != QProcess::NotRunning)
            kill();
    });
}

void AbstractJob::startChild(const QString& program, const QStringList& arguments)
{
    QProcess::start(program, arguments, QIODevice::ReadWrite);
}

void AbstractJob::onErrorOccurred(QProcess::ProcessError error)
{
    // After this error QProcess emits no finished signal. A crash does emit it and is reported
    // through onChildEnded, so handling it here would report the job twice.
    if (error != QProcess::FailedToStart)
        return;
    LOG_ERROR() << "job failed to start" << program() << errorString();
    appendUncapped(QString("Failed to start %1: %2\n").arg(program(), errorString()));
    // Reported later: the queue may be inside this job's start, holding its lock.
    QTimer::singleShot(0, this, [this] { emit finished(this, false, QString()); });
}

void AbstractJob::setupChildProcess()
{
    // Runs in the child before exec. The child ends with the program however the
    // program ends (melt does not end on SIGTERM); a program already gone ends it now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after the call above; a changed parent id
    // shows that it ended before.
    if (::getppid() != m_parentPid)
        ::_exit(1);
    // Only lowers, never raises, the priority.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    // -1 is also a legal priority, so errno tells a failure from a result. A child already at 15
    // stays there.
    if (errno != 0 || current < kChildNice)
        setpriority(PRIO_PROCESS, 0, kChildNice);
}

void AbstractJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The log and the job's row give the same time.
    m_totalMs = m_totalTimer.isValid() ? m_totalTimer.elapsed() : 0;
    const QString time = totalTime().toString("hh:mm:ss");
    if (isOpen())
        appendUncapped(QString::fromUtf8(readAll()));
    if (m_stopped) {
        LOG_INFO() << "job stopped";
        appendUncapped(QString("Stopped by user at %1\n").arg(time));
        emit finished(this, false, QString());
    } else if (!m_failure.isEmpty()) {
        appendUncapped(QString("Failed: %1\n").arg(m_failure));
        emit finished(this, false, m_failure);
    } else if (exitStatus != QProcess::NormalExit || exitCode != 0) {
        LOG_INFO() << "job failed with" << exitCode;
        appendUncapped(QString("Failed with exit code %1\n").arg(exitCode));
        emit finished(this, false, QString());
    } else {
        m_succeeded = true;
        // The action runs before finished is emitted, so its work is done when listeners hear of
        // the success.
        if (m_postJobAction)
            m_postJobAction->doAction();
        LOG_INFO() << "job succeeeded";
        appendUncapped(QString("Completed successfully in %1\n").arg(time));
        emit progressUpdated(m_item, 100);
        emit finished(this, true, QString());
    }
}

void AbstractJob::onReadyRead()
{
    for (QByteArray line = readLine(); !line.isEmpty(); line = readLine())
        appendToLog(QString::fromUtf8(line));
}

void AbstractJob::onStarted()
{
    // The priority was lowered in the child before exec (setupChildProcess).
    LOG_DEBUG() << "child started" << processId() << program();
}

void AbstractJob::onProgressUpdated(QStandardItem*, int percent)
{
    // The time before the first percent is left out of the estimate, since starting up says little
    // about the speed of the work.
    if (percent == 1) {
        m_estimateTimer.restart();
        m_startingPercent = 1;
    }
}
