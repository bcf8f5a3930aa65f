#ifndef STALLWATCH_H
#define STALLWATCH_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Notices a child process that has not begun its work: a single thread using next
// to no processor time for a while. melt's consumer thread can end before it renders
// anything, leaving melt's main loop waiting for it for ever.
class StallWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStallMs = 10000;

    explicit StallWatch(QObject* parent = nullptr);
    // The processor time the process has used so far, in clock ticks; -1 when gone.
    static qint64 cpuTicks(qint64 pid);
    // More processor time than this between two looks is work, not a loop looking at a flag.
    static qint64 busyTicks();
    // Watches the process until stop, or until it has stalled once.
    void start(qint64 pid);
    void stop();

signals:
    void stalled();

private:
    void check();

    QTimer m_timer;
    QElapsedTimer m_still;
    qint64 m_pid = 0;
    qint64 m_cpuTicks = -1;
};

#endif
