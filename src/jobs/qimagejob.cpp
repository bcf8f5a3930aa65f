/*
 * Scales a still image to a given height on a pool thread, as a job without a child process. start
 * marks the job busy and queues scaleImage; each path through that function posts one call of
 * onFinished to the job's own thread, with 0 or 1 in place of an exit code.
 */
#include "qimagejob.h"

#include <QImageReader>
#include <QtConcurrent>

#include "picturesizelimit.h"
#include "util.h"

// The image scaling task: runs on a pool thread and hands its result back queued.
void QImageJob::scaleImage(QImageJob* job)
{
    job->appendToLog(QString("Reading source image \"%1\"\n").arg(job->sourcePath()));
    const QString picture = PictureSizeLimit::refusalOf(job->sourcePath());
    if (!picture.isEmpty()) {
        job->appendToLog(QString("Not reading source image \"%1\": %2\n").arg(job->sourcePath(), picture));
        QMetaObject::invokeMethod(job, [job] { job->onFinished(1, QProcess::NormalExit); }, Qt::QueuedConnection);
        return;
    }
    QImageReader reader(job->sourcePath());
    // The stored orientation is applied before scaling, so the height is that of the upright
    // picture: 4000x3000 stored sideways reads as 3000x4000 and becomes 405x540 at height 540.
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    int result = 1;
    if (image.isNull()) {
        job->appendToLog(QString("Failed to read source image \"%1\"\n").arg(job->sourcePath()));
    } else if (image.scaledToHeight(job->height(), Qt::SmoothTransformation).save(job->destinationPath())) {
        job->appendToLog(QString("Successfully saved image as \"%1\"\n").arg(job->destinationPath()));
        result = 0;
    } else {
        job->appendToLog(QString("Failed to save image as \"%1\"\n").arg(job->destinationPath()));
    }
    QMetaObject::invokeMethod(job, [job, result] { job->onFinished(result, QProcess::NormalExit); },
                              Qt::QueuedConnection);
}

QImageJob::QImageJob(const QString& destFilePath, const QString& srcFilePath, int height)
    : AbstractJob(destFilePath)
    , m_srcFilePath(srcFilePath)
    , m_destFilePath(destFilePath)
    , m_height(height)
{
    setLabel(tr("Make proxy for %1").arg(Util::baseName(srcFilePath)));
}

QImageJob::~QImageJob()
{
    // The task uses this job until it has run; a task not yet begun is dropped.
    m_task.waitForFinished();
    // Comes after the wait, so the task cannot write the file again once it is removed.
    removeUnfinishedProxy();
}

void QImageJob::start()
{
    // m_task follows a single run, so a second start while busy is ignored.
    if (m_busy)
        return;
    AbstractJob::start();
    m_busy = true;
    m_task = QtConcurrent::run(scaleImage, this);
}

void QImageJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Cleared first, so that whatever the base class sets off finds the job inactive.
    m_busy = false;
    AbstractJob::onFinished(exitCode, exitStatus);
}
