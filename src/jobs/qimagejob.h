#ifndef QIMAGEJOB_H
#define QIMAGEJOB_H

#include <QFuture>

#include "abstractjob.h"

// Makes the proxy of a still image on the global thread pool; no child process.
class QImageJob : public AbstractJob
{
    Q_OBJECT
public:
    QImageJob(const QString& destFilePath, const QString& srcFilePath, int height);
    ~QImageJob() override;

    QString sourcePath() const { return m_srcFilePath; }
    QString destinationPath() const { return m_destFilePath; }
    int height() const { return m_height; }
    // Busy from start until the task's result has arrived.
    bool isActive() const override { return m_busy; }

public slots:
    void start() override;

protected slots:
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus = QProcess::NormalExit) override;

private:
    static void scaleImage(QImageJob* job);

    QString m_srcFilePath;
    QString m_destFilePath;
    int m_height;
    bool m_busy = false;
    QFuture<void> m_task;
};

#endif
