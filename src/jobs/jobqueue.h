#ifndef JOBQUEUE_H
#define JOBQUEUE_H

#include <QList>
#include <QMutex>
#include <QStandardItemModel>

class AbstractJob;

// The application's background jobs, run one at a time in the order added, and
// the three-column model (icon, label, status) that shows them.
class JobQueue : public QStandardItemModel
{
    Q_OBJECT
public:
    enum Column { IconColumn = 0, LabelColumn, StatusColumn };

    static JobQueue& singleton(QObject* parent = nullptr);

    AbstractJob* add(AbstractJob* job);
    // The job of the index's row; null for an index of no row.
    AbstractJob* jobFromIndex(const QModelIndex& index) const;
    QList<AbstractJob*> jobs() const { return m_jobs; }
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    bool hasIncomplete() const;
    void remove(const QModelIndex& index);
    void removeFinished();
    // Stops the running job and deletes every job (application close).
    void cleanup();

    // "hh:mm:ss", empty for a time that is not valid.
    static QString timeText(const QTime& time);

signals:
    void jobAdded();
    // The running job's progress, for the window to show; hidden when it ends.
    void progressShown(const QString& label, int percent);
    void progressHidden();

public slots:
    void onProgressUpdated(QStandardItem* standardItem, int percent);
    void onFinished(AbstractJob* job, bool isSuccess, QString time);

private:
    explicit JobQueue(QObject* parent);
    void startNextJob();
    // Unhooks jobs taken out of the list and deletes them once control is back in the event loop.
    void discard(const QList<AbstractJob*>& jobs);

    QList<AbstractJob*> m_jobs;
    QMutex m_mutex;
    bool m_paused = false;
};

#endif
