#ifndef FFMPEGJOB_H
#define FFMPEGJOB_H

#include <QStringList>

#include "abstractjob.h"

// Runs ffmpeg with the caller's arguments and turns its report into percentages.
class FfmpegJob : public AbstractJob
{
    Q_OBJECT
public:
    FfmpegJob(const QString& name, const QStringList& args, bool isOpenLog = false);
    ~FfmpegJob() override;

    int totalFrames() const { return m_totalFrames; }
    QStringList args() const { return m_args; }

public slots:
    void start() override;

protected slots:
    void onReadyRead() override;
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    // The file ffmpeg writes: its last argument, empty when that is no file (a pipe or the null device).
    QString outputFile() const;
    void onOpenTriggered();
    void parseLine(const QString& line);
    void readDuration(const QString& line);
    void readTotalFrames(const QString& line);
    void readFrame(const QString& line);

    QStringList m_args;
    QString m_duration;
    bool m_outputSeen = false;
    int m_totalFrames = 0;
    int m_previousPercent = 0;
    bool m_isOpenLog;
    // ffmpeg ends its progress lines with carriage returns; the rest waits here.
    QByteArray m_pending;
};

#endif
