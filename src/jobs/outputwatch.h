#ifndef OUTPUTWATCH_H
#define OUTPUTWATCH_H

#include <QObject>
#include <QString>
#include <QTimer>

// Tells when a child's output can no longer be written: a write error in what
// the child prints, or its file no longer growing on a disk with no room left.
// A child that meets either may neither go on nor end by itself.
class OutputWatch : public QObject
{
    Q_OBJECT
public:
    explicit OutputWatch(QObject* parent = nullptr);

    // Watches the file (which need not exist yet) until stop.
    void start(const QString& path);
    void stop();
    // One line of the child's error output; a write error in it is reported at once.
    void readLine(const QString& line);

    // The system's text for the write error a line reports; empty when it reports none.
    static QString writeError(const QString& line);

signals:
    void failed(const QString& reason);

private:
    void check();
    void fail(const QString& reason);

    QTimer m_timer;
    QString m_path;
    qint64 m_size = -1;
    int m_stalledChecks = 0;
    bool m_failed = false;
};

#endif
