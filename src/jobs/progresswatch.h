#ifndef PROGRESSWATCH_H
#define PROGRESSWATCH_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Notices a child that can no longer make progress: for a bounded time it has
// reported no progress, used no processor time and its output has not grown.
// Every thread of melt's parallel consumer can end up waiting on another for ever.
class ProgressWatch : public QObject
{
    Q_OBJECT
public:
    // The bound in seconds; the environment variable QOVRA_JOB_STALL_SECONDS sets another.
    static int boundSeconds();

    explicit ProgressWatch(QObject* parent = nullptr);
    // Watches the process and its output file (none when empty) until stop or a hang.
    void start(qint64 pid, const QString& output);
    void stop();
    // The child reported progress.
    void progressed();

signals:
    void hung(int seconds);

private:
    void check();

    QTimer m_timer;
    QElapsedTimer m_still;
    qint64 m_pid = 0;
    QString m_output;
    qint64 m_cpuTicks = -1;
    qint64 m_size = -1;
};

#endif
