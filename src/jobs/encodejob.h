#ifndef ENCODEJOB_H
#define ENCODEJOB_H

#include "meltjob.h"

class QDomDocument;
class QDomElement;

// The melt job of an export: retried once when the render crashes (without
// parallel processing when it had it), and offering a quality measurement of its output and an
// equirectangular copy of it.
class EncodeJob : public MeltJob
{
    Q_OBJECT
public:
    EncodeJob(const QString& name, const QString& xml, int frameRateNum, int frameRateDen);
    ~EncodeJob() override;

    // The file melt writes until the job succeeds (empty when it writes the name itself).
    void setPartialOutput(const QString& partial);
    QString partialOutput() const { return m_partial; }

    // "<export folder>/<base name> - ERP.<suffix>" for the output file.
    static QString equirectangularName(const QString& output, const QString& folder);
    // The comparison of the export's source document with its output, for the quality job;
    // empty when the engine cannot open either of them.
    QString videoQualityDocument() const;

protected slots:
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus) override;

protected:
    QString watchedOutput() const override;

private slots:
    void onVideoQualityTriggered();
    void onSpatialMediaTriggered();

private:
    bool wroteOutput() const;
    // Where the consumer writes, as the job's document names it.
    QString consumerTarget() const;
    // Turns parallel rendering off in every consumer; false when none had it on.
    static bool disableParallelRendering(QDomDocument& document);
    // Starts melt once more after its first crash, logging where it crashed; false when it already has.
    bool retryCrashed(int signal);
    static bool isFault(int signal);
    // After melt's end: the partial file takes the job's name, or goes; the exit code to report.
    int settlePartialOutput(int exitCode, QProcess::ExitStatus exitStatus);
    void removePartialOutput();
    // What melt's log or the written file shows went wrong although melt ended well; empty when nothing.
    QString writingFault(const QDomElement& consumer, bool readable) const;

    QString m_partial;
    bool m_retriedCrash = false;
};

#endif
