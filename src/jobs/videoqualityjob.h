#ifndef VIDEOQUALITYJOB_H
#define VIDEOQUALITYJOB_H

#include <QFile>

#include "meltjob.h"

// Renders a comparison of an export with its source through the engine's
// quality measurement, whose numbers melt prints; the report file gets one
// line per frame of the export.
class VideoQualityJob : public MeltJob
{
    Q_OBJECT
public:
    VideoQualityJob(const QString& name, const QString& xml, const QString& reportPath, int frameRateNum,
                    int frameRateDen);

    QString reportPath() const { return m_reportPath; }

public slots:
    void start() override;

protected slots:
    // Opens the comparison with its picture turned on.
    void onOpenTiggered() override;
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus) override;

private slots:
    void onViewReportTriggered();

private:
    void onStandardOutput();
    void writeLine(const QByteArray& line);

    QString m_reportPath;
    QFile m_report;
    QByteArray m_pending;
    int m_lastFrame = -1;
    bool m_headerWritten = false;
};

#endif
