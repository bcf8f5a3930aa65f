/*
 * Runs ffprobe with the given arguments, collects its standard output as the job's log and, after
 * a clean end, sends that text to be shown in a window. The object must be created on the heap,
 * because it deletes itself.
 */
#include "ffprobejob.h"

#include "logger.h"
#include "windowrequests.h"

FfprobeJob::FfprobeJob(const QString& name, const QStringList& args)
    : AbstractJob(name)
    , m_args(args)
{
    // One that cannot start reports its end as a failure, and goes as well.
    connect(this, &AbstractJob::finished, this, [this] {
        if (error() == QProcess::FailedToStart)
            deleteLater();
    });
}

QString FfprobeJob::readableText(const QString& log)
{
    return QString(log).replace("\\:", ":");
}

void FfprobeJob::start()
{
    const QString ffprobe = programPath("ffprobe");
    setReadChannel(QProcess::StandardOutput);
    LOG_DEBUG().noquote() << ffprobe + ' ' + m_args.join(' ');
    startChild(ffprobe, m_args);
    AbstractJob::start();
}

void FfprobeJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    AbstractJob::onFinished(exitCode, exitStatus);
    if (exitCode == 0 && exitStatus == QProcess::NormalExit) {
        emit WindowRequests::singleton().textRequested(tr("More Information"), readableText(log()));
    }
    // Deletion waits for the event loop, since this slot still runs inside the object.
    deleteLater();
}
