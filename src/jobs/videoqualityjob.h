#ifndef VIDEOQUALITYJOB_H
#define VIDEOQUALITYJOB_H

#include "meltjob.h"

// Renders a comparison of an export with its source through the engine's
// quality measurement, whose numbers melt prints into the report file.
class VideoQualityJob : public MeltJob
{
    Q_OBJECT
public:
    VideoQualityJob(const QString& name, const QString& xml, const QString& reportPath, int frameRateNum,
                    int frameRateDen);

    QString reportPath() const { return m_reportPath; }

protected slots:
    // Opens the comparison with its picture turned on.
    void onOpenTiggered() override;

private slots:
    void onViewReportTriggered();

private:
    QString m_reportPath;
};

#endif
