/*
 * Keeps two parallel sequences, the model's rows and the job list, where row n shows job n, and
 * runs the jobs one after another. add appends to both and calls startNextJob, which starts the
 * first job that has not run unless one is running or the queue is paused. When that job reports
 * its end, onFinished fills in its row and calls startNextJob again, so the chain carries itself
 * on. Jobs leaving the list are cut off from the queue's slots and from their status items before
 * they are deleted. The mutex is held while the list changes or is searched for the next job.
 */
#include "jobqueue.h"

#include <QFile>
#include <QIcon>
#include <QMutexLocker>

#include "abstractjob.h"
#include "logger.h"
#include "taskbarprogress.h"

JobQueue::JobQueue(QObject* parent)
    : QStandardItemModel(0, 3, parent)
{
}

JobQueue& JobQueue::singleton(QObject* parent)
{
    // The parent counts only on the first call, which creates the queue; later calls ignore
    // theirs.
    static JobQueue* queue = new JobQueue(parent);
    return *queue;
}

QString JobQueue::timeText(const QTime& time)
{
    return time.isValid() ? time.toString("hh:mm:ss") : QString();
}

AbstractJob* JobQueue::add(AbstractJob* job)
{
    const QIcon icon = QIcon::fromTheme("run-build", QIcon(":/icons/oxygen/32x32/actions/run-build.png"));
    auto* iconItem = new QStandardItem(icon, QString());
    auto* labelItem = new QStandardItem(job->label());
    auto* statusItem = new QStandardItem(tr("pending"));
    statusItem->setToolTip(tr("Estimated Hours:Minutes:Seconds"));
    appendRow({iconItem, labelItem, statusItem});
    job->setParent(this);
    job->setStandardItem(statusItem);
    connect(job, &AbstractJob::progressUpdated, this, &JobQueue::onProgressUpdated);
    connect(job, &AbstractJob::finished, this, &JobQueue::onFinished);
    {
        QMutexLocker locker(&m_mutex);
        m_jobs.append(job);
    }
    emit jobAdded();
    // Called after the block above has released the lock: startNextJob takes the same
    // non-recursive mutex and would block forever.
    startNextJob();
    return job;
}

AbstractJob* JobQueue::jobFromIndex(const QModelIndex& index) const
{
    const int row = index.row();
    return row >= 0 && row < m_jobs.size() ? m_jobs.at(row) : nullptr;
}

void JobQueue::pause()
{
    // A running job goes on to its end; only the start of the next one is held back.
    m_paused = true;
}

void JobQueue::resume()
{
    m_paused = false;
    startNextJob();
}

bool JobQueue::hasIncomplete() const
{
    for (AbstractJob* job : m_jobs) {
        // A job that has not run is waiting, one that ran and is active is running, and one that
        // ran and is inactive has ended.
        if (!job->ran() || job->isActive())
            return true;
    }
    return false;
}

void JobQueue::remove(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= rowCount())
        return;
    // This deletes the row's items, so discard must follow to clear the job's pointer to its
    // status item.
    removeRow(row);
    AbstractJob* job = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        if (row < m_jobs.size())
            job = m_jobs.takeAt(row);
    }
    if (job)
        discard({job});
    // A removed running job no longer holds the queue up.
    startNextJob();
}

void JobQueue::removeFinished()
{
    QList<AbstractJob*> ended;
    {
        QMutexLocker locker(&m_mutex);
        // Counts the rows kept so far. With ended, waiting, ended: row 0 goes, the waiting job
        // becomes row 0 and moves the count to 1, and the last job is then removed at row 1.
        int row = 0;
        const auto jobs = m_jobs;
        for (AbstractJob* job : jobs) {
            if (job->ran() && !job->isActive()) {
                removeRow(row);
                m_jobs.removeOne(job);
                ended << job;
            } else {
                ++row;
            }
        }
    }
    discard(ended);
}

void JobQueue::cleanup()
{
    QList<AbstractJob*> jobs;
    {
        QMutexLocker locker(&m_mutex);
        for (AbstractJob* job : qAsConst(m_jobs)) {
            if (job->isActive()) {
                job->stop();
                break;
            }
        }
        jobs.swap(m_jobs);
        // Rows go with their jobs, so that a late report finds neither.
        removeRows(0, rowCount());
    }
    emit progressHidden();
    // Deleted at once: the program may end before the event loop turns again.
    for (AbstractJob* job : qAsConst(jobs)) {
        disconnect(job, nullptr, this, nullptr);
        job->setStandardItem(nullptr);
        delete job;
    }
}

void JobQueue::discard(const QList<AbstractJob*>& jobs)
{
    for (AbstractJob* job : jobs) {
        // Unhooked first, so that the end of the killed child does not reach onFinished.
        disconnect(job, nullptr, this, nullptr);
        job->setStandardItem(nullptr);
        job->killChild();
        // Not deleted here: this may run inside one of the job's own slots.
        job->deleteLater();
    }
}

void JobQueue::startNextJob()
{
    if (m_paused)
        return;
    QMutexLocker locker(&m_mutex);
    for (AbstractJob* job : qAsConst(m_jobs)) {
        if (job->ran() && job->isActive())
            return;
        if (job->ran())
            continue;
        // The lock is still held here, so a job must not emit finished from within start:
        // onFinished would come back to this method and block.
        job->start();
        return;
    }
}

void JobQueue::onProgressUpdated(QStandardItem* standardItem, int percent)
{
    if (standardItem && standardItem->model() == this && standardItem->row() < m_jobs.size()) {
        AbstractJob* job = m_jobs.at(standardItem->row());
        QString remaining = "--:--:--";
        // Up to 2 percent no estimate is asked for, so the cell reads "2% (--:--:--)".
        if (percent > 2)
            remaining = timeText(job->estimateRemaining(percent));
        standardItem->setText(QString("%1% (%2)").arg(percent).arg(remaining));
        emit progressShown(job->label(), percent);
    }
    TaskbarProgress::instance()->setProgress(percent);
}

void JobQueue::onFinished(AbstractJob* job, bool isSuccess, QString time)
{
    QStandardItem* item = job->standardItem();
    if (item) {
        QIcon icon;
        if (isSuccess) {
            item->setText(timeText(job->totalTime()));
            item->setToolTip(tr("Elapsed Hours:Minutes:Seconds"));
            icon = QIcon(":/icons/oxygen/32x32/status/task-complete.png");
        } else if (job->stopped()) {
            item->setText(tr("stopped"));
            icon = QIcon(":/icons/oxygen/32x32/status/task-attempt.png");
        } else {
            // Despite its name, the argument carries text about the failure; MeltJob passes the
            // position and the crash reason in it.
            item->setText(tr("failed") + ' ' + time);
            icon = QIcon(":/icons/oxygen/32x32/status/task-reject.png");
        }
        const QString name = job->objectName();
        // Removes what an unfinished proxy job left behind. The job's name serves as the file
        // path, and both words must be in it, so other outputs stay on disk.
        if ((!isSuccess || job->stopped()) && name.contains("proxies") && name.contains(".pending"))
            QFile::remove(name);
        if (QStandardItem* iconItem = this->item(item->row(), IconColumn))
            iconItem->setData(icon, Qt::DecorationRole);
    }
    TaskbarProgress::instance()->resetProgress();
    emit progressHidden();
    // Runs after a failure or a stop too, so one bad job does not hold up the rest.
    startNextJob();
}
