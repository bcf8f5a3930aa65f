#ifndef MELTJOB_H
#define MELTJOB_H

#include <QStringList>
#include <memory>

#include "abstractjob.h"
#include "outputwatch.h"
#include "progresswatch.h"
#include "stallwatch.h"

class QDomDocument;
class QTemporaryFile;
namespace Mlt {
class Profile;
}

// Runs melt on an MLT XML document (kept in a temporary file of its own) or
// on explicit melt arguments, reading progress from melt's error output.
class MeltJob : public AbstractJob
{
    Q_OBJECT
public:
    MeltJob(const QString& name, const QString& xml, int frameRateNum, int frameRateDen);
    MeltJob(const QString& name, const QStringList& args, int frameRateNum, int frameRateDen);
    ~MeltJob() override;

    void setUseMultiConsumer(bool multi) { m_useMultiConsumer = multi; }
    void setUseStdin(bool useStdin) { m_useStdin = useStdin; }
    QString xmlPath() const;
    QString xmlString() const;
    // The arguments after the program, as logged (without "-getc").
    QStringList arguments() const;
    // The last frame melt has reported reaching.
    int reportedFrames() const { return m_currentFrame; }

public slots:
    void start() override;
    void onViewXmlTriggered();

protected slots:
    virtual void onOpenTiggered();
    void onShowFolderTriggered();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus) override;
    void onReadyRead() override;

protected:
    // Open and Show In Folder for the output file.
    void addOutputActions();
    // The job's document, parsed; empty when it cannot be read.
    QDomDocument xmlDocument() const;
    // Replaces the job's document in its own file, which melt reads on the next start.
    bool setXmlDocument(const QDomDocument& document);
    // The one file melt writes, watched for growth while the disk is full; empty for none.
    virtual QString watchedOutput() const { return QString(); }
    // "melt crashed with signal N (name)", for a crash's exit code.
    static QString crashReason(int signal);
    // The time of the last frame melt reported reaching.
    QString reportedPosition() const;
    // For a melt that ended well: when the file it writes is there but empty (the engine's
    // consumer can end before its first frame), starts it once more and returns true;
    // false when the file has data or is missing, or melt was already started again for this.
    bool startAgainIfEmpty(const QString& path);

private:
    void parseLine(const QString& line);
    void onStalled();
    void onHung(int seconds);

    std::unique_ptr<QTemporaryFile> m_xml;
    bool m_useStdin = false;
    int m_previousPercent = 0;
    QStringList m_args;
    int m_currentFrame = 0;
    std::unique_ptr<Mlt::Profile> m_profile;
    bool m_useMultiConsumer = false;
    OutputWatch m_outputWatch;
    StallWatch m_stallWatch;
    ProgressWatch m_progressWatch;
    // Set once melt was started again for not beginning to render, or for ending with
    // nothing written; cleared when the job ends.
    bool m_restartedStalled = false;
    bool m_restartedEmpty = false;
};

#endif
