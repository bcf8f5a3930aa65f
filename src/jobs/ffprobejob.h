#ifndef FFPROBEJOB_H
#define FFPROBEJOB_H

#include <QStringList>

#include "abstractjob.h"

// Runs ffprobe on one media file outside the queue, shows what it printed and
// deletes itself.
class FfprobeJob : public AbstractJob
{
    Q_OBJECT
public:
    FfprobeJob(const QString& name, const QStringList& args);

    // ffprobe escapes colons in its key=value output; shown plainly.
    static QString readableText(const QString& log);

public slots:
    void start() override;

protected slots:
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    QStringList m_args;
};

#endif
