#ifndef ABSTRACTJOB_H
#define ABSTRACTJOB_H

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QStandardItem>
#include <QString>
#include <QTime>
#include <memory>

class QAction;
class PostJobAction;

Q_DECLARE_METATYPE(QStandardItem*)

// One background job: a child process with a label, the row item the queue
// shows it in, a capped log of what it printed, progress and time measurement,
// the actions offered for it, and an optional action run once after success.
class AbstractJob : public QProcess
{
    Q_OBJECT
public:
    static constexpr int kLogCap = 100 * 1024 * 1024;

    explicit AbstractJob(const QString& name);
    ~AbstractJob() override;

    void setStandardItem(QStandardItem* item) { m_item = item; }
    QStandardItem* standardItem() const { return m_item; }
    bool ran() const { return m_ran; }
    bool stopped() const { return m_stopped; }
    // Why the job was made to fail while its child ran; empty when it was not.
    QString failure() const { return m_failure; }
    // True from start until the end is reported; a job without a child says so itself.
    virtual bool isActive() const;
    void appendToLog(const QString& text);
    QString log() const;
    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }
    QList<QAction*> standardActions() const { return m_standardActions; }
    QList<QAction*> successActions() const { return m_successActions; }
    QTime estimateRemaining(int percent) const;
    QTime totalTime() const;
    void setPostJobAction(PostJobAction* action);
    // Ends a child that still runs and silences the job for good (it is about to go).
    void killChild();
    // Ends the child as a stop does and reports the job failed for this reason.
    void failWith(const QString& reason);
    // How long a stopped child may take to end by itself before it is killed.
    void setKillDelay(int milliseconds) { m_killDelayMs = milliseconds; }

    // The absolute path of a program beside this one, else on PATH (the bare name when neither).
    static QString programPath(const QString& name);

public slots:
    virtual void start();
    virtual void stop();

signals:
    void progressUpdated(QStandardItem* item, int percent);
    void finished(AbstractJob* job, bool isSuccess, QString failureTime = QString());

protected slots:
    virtual void onFinished(int exitCode, QProcess::ExitStatus exitStatus = QProcess::NormalExit);
    virtual void onReadyRead();
    virtual void onStarted();

protected:
    // Starts the child; one that cannot start ends the job failed on a later turn.
    void startChild(const QString& program, const QStringList& arguments);
    // The ended run's last output, then the reason, go to the log; the same job starts again.
    void startAgain(const QString& reason = QString());
    void appendUncapped(const QString& text);
    // Ends the child and starts the job afresh once it has ended, reporting nothing
    // of the ended run; a stop in between stops the job as usual.
    void restartChild(const QString& reason);
    // Removes the job's target when it is a pending proxy file and the job did not succeed.
    void removeUnfinishedProxy();
    void setupChildProcess() override;
    QList<QAction*> m_standardActions;
    QList<QAction*> m_successActions;

private slots:
    void onProgressUpdated(QStandardItem*, int percent);

private:
    void onChildEnded(int exitCode, QProcess::ExitStatus exitStatus);
    void onErrorOccurred(QProcess::ProcessError error);
    // Asks the child to end, and kills it when it has not after the kill delay.
    void endChild();

    QStandardItem* m_item = nullptr;
    bool m_ran = false;
    bool m_stopped = false;
    bool m_succeeded = false;
    QString m_failure;
    QString m_log;
    mutable QMutex m_logMutex;
    QString m_label;
    QElapsedTimer m_estimateTimer;
    int m_startingPercent = 0;
    QElapsedTimer m_totalTimer;
    // How long the run took, once it has ended; -1 while it runs.
    qint64 m_totalMs = -1;
    std::unique_ptr<PostJobAction> m_postJobAction;
    // Counts starts, so a kill timer set by stop only hits the run it stopped.
    int m_run = 0;
    int m_killDelayMs = 2000;
    bool m_restartPending = false;
    // The program's process id, which the child checks before exec.
    qint64 m_parentPid = 0;
};

#endif
