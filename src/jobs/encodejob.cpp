/*
 * Runs an export through melt and decides whether it really produced its file. onFinished first
 * offers a crash to retryCrashed, then looks for an empty or absent output, and last lets
 * settlePartialOutput accept the partial file under its chosen name or remove it and turn the
 * result into a failure. The base class receives the exit code that is left. A retry starts the
 * same job again and returns early, so the failed attempt is not reported. The two actions for a
 * successful export compare it with the project or start a spherical copy.
 */
#include "encodejob.h"

#include <Mlt.h>
#include <QAction>
#include <QDomDocument>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <csignal>
#include <memory>

#include "jobqueue.h"
#include "logger.h"
#include "mltcontroller.h"
#include "outputstreams.h"
#include "partialoutput.h"
#include "settings.h"
#include "sphericalcopy.h"
#include "util.h"
#include "videoqualityjob.h"
#include "windowrequests.h"

EncodeJob::EncodeJob(const QString& name, const QString& xml, int frameRateNum, int frameRateDen)
    : MeltJob(name, xml, frameRateNum, frameRateDen)
{
    addOutputActions();
    // Both actions have the job as their parent and are deleted with it.
    auto* quality = new QAction(tr("Measure Video Quality..."), this);
    connect(quality, &QAction::triggered, this, &EncodeJob::onVideoQualityTriggered);
    auto* spherical = new QAction(tr("Set Equirectangular..."), this);
    connect(spherical, &QAction::triggered, this, &EncodeJob::onSpatialMediaTriggered);
    m_successActions << quality << spherical;
}

EncodeJob::~EncodeJob()
{
    // The child goes first, so that it cannot write the file again after its removal.
    killChild();
    removePartialOutput();
}

// With an empty path the job writes the chosen file directly, and the steps for partial files do
// nothing.
void EncodeJob::setPartialOutput(const QString& partial)
{
    m_partial = partial;
    if (!partial.isEmpty())
        PartialOutput::remember(partial);
}

void EncodeJob::removePartialOutput()
{
    if (m_partial.isEmpty())
        return;
    QFile::remove(m_partial);
    PartialOutput::forget(m_partial);
}

// Returns the exit code to report: unchanged for a run that failed or was stopped and for a file
// that was accepted, 1 when melt ended well but its file is not acceptable.
int EncodeJob::settlePartialOutput(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (m_partial.isEmpty())
        return exitCode;
    if (stopped() || !failure().isEmpty() || exitStatus != QProcess::NormalExit || exitCode != 0) {
        removePartialOutput();
        return exitCode;
    }
    const QDomElement consumer = xmlDocument().documentElement().firstChildElement("consumer");
    const bool readable = PartialOutput::engineReads(consumer.attribute("f"));
    QString reason = writingFault(consumer, readable);
    // finish runs only when writingFault found nothing. It is handed reason as well, which is what
    // the log shows below.
    if (reason.isEmpty() && PartialOutput::finish(m_partial, objectName(), &reason, readable)) {
        PartialOutput::forget(m_partial);
        return exitCode;
    }
    LOG_ERROR() << "export failed:" << reason << m_partial;
    appendToLog(QString("Export failed: %1\n").arg(reason));
    removePartialOutput();
    return 1;
}

// An empty result means that no fault was found. The log is the only evidence for formats that the
// engine cannot read back.
QString EncodeJob::writingFault(const QDomElement& consumer, bool readable) const
{
    // What cannot be opened again is judged by melt's own account of the writing.
    if (!readable)
        return log().contains(QRegularExpression("error with (audio|video) encode|error writing|Could not write"))
                   ? QStringLiteral("melt reported an error writing the file")
                   : QString();
    // melt leaves out a stream whose encoder refuses its input and still ends well.
    if (QFileInfo(m_partial).size() > 0)
        return OutputStreams::missing(consumer, m_partial, log());
    return QString();
}

QString EncodeJob::equirectangularName(const QString& output, const QString& folder)
{
    const QFileInfo info(output);
    // "trip.v2.mp4" becomes "trip.v2 - ERP.mp4". Passing all three values to one arg call keeps a
    // "%2" inside a file name from being replaced.
    return QString("%1/%2 - ERP.%3").arg(folder, info.completeBaseName(), info.suffix());
}

bool EncodeJob::disableParallelRendering(QDomDocument& document)
{
    bool changed = false;
    QDomNodeList consumers = document.elementsByTagName("consumer");
    for (int i = 0; i < consumers.size(); ++i) {
        QDomElement consumer = consumers.at(i).toElement();
        // Below -1 the number asks for that many rendering threads without dropped frames: -4
        // becomes -1, while -1, 0 and positive values stay. A consumer without the attribute reads
        // as 0.
        if (consumer.attribute("real_time").toInt() < -1) {
            consumer.setAttribute("real_time", "-1");
            changed = true;
        }
    }
    return changed;
}

void EncodeJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // For a child ended by a signal, exitCode holds the signal's number, which is why retryCrashed
    // can take it as one.
    if (exitStatus != QProcess::NormalExit && exitCode != 0 && !stopped() && failure().isEmpty()) {
        if (isOpen())
            appendToLog(QString::fromUtf8(readAll()));
        LOG_INFO() << "job failed with" << exitCode;
        appendToLog(QString("Failed with exit code %1\n").arg(exitCode));
        if (retryCrashed(exitCode))
            return;
    }
    const bool endedWell = exitStatus == QProcess::NormalExit && exitCode == 0 && !stopped();
    // Under load the engine's consumer can end before its first frame: melt ends well, the file empty.
    if (endedWell && failure().isEmpty() && startAgainIfEmpty(watchedOutput()))
        return;
    if (endedWell && !wroteOutput()) {
        appendToLog(QString("melt wrote no output file %1\n").arg(m_partial.isEmpty() ? objectName() : m_partial));
        // From here a missing file counts as any other failed run: settlePartialOutput cleans up
        // and passes the 1 on.
        exitCode = 1;
    }
    // A later start of the same job may retry its own crash.
    m_retriedCrash = false;
    // The file is settled first, so that it has its final name or is gone before the base class
    // handles the end.
    MeltJob::onFinished(settlePartialOutput(exitCode, exitStatus), exitStatus);
}

// A fault melt raised itself, not a kill from outside, which stays final.
bool EncodeJob::isFault(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGABRT;
}

bool EncodeJob::retryCrashed(int signal)
{
    // Allows one retry for each reported end. The flag survives the restart below and is cleared
    // in onFinished once an end gets past the retries.
    if (m_retriedCrash)
        return false;
    QString message;
    QDomDocument document = xmlDocument();
    // Turning off parallel rendering changes the conditions, so here any signal is worth a retry:
    // a SIGKILL is retried with real_time -4 but not with -1. When the changed document cannot be
    // stored, a fault may still be retried with the old one.
    if (disableParallelRendering(document) && setXmlDocument(document))
        message = tr("Export job failed; trying again without Parallel processing.");
    else if (isFault(signal))
        // The engine's decoders and encoders can crash under load where a second run does not.
        message = tr("Export job crashed; trying it once more.");
    else
        return false;
    m_retriedCrash = true;
    emit WindowRequests::singleton().statusMessage(message, 5);
    appendToLog(message + '\n');
    appendToLog(QString("%1 at %2\n").arg(crashReason(signal), reportedPosition()));
    // The same row starts again; the failed attempt is not reported.
    start();
    return true;
}

// melt ends with 0 also when it could not read its document or wrote elsewhere:
// the export only worked when the chosen file is there.
bool EncodeJob::wroteOutput() const
{
    const QString written = consumerTarget();
    // A first pass writes statistics only, a stream goes to the network.
    if (written == QProcess::nullDevice() || written.contains(QLatin1String("://")))
        return true;
    // A one-file export writes its partial file until it succeeds.
    const QFileInfo chosen(m_partial.isEmpty() ? objectName() : m_partial);
    if (!written.contains(QLatin1Char('%')))
        return chosen.exists();
    // A picture sequence: numbered files named after the chosen one.
    const QFileInfo pattern(written);
    QString glob = pattern.fileName();
    // "shot-%05d.png" is searched as "shot-*.png"; one matching file is enough.
    glob.replace(QRegularExpression(QStringLiteral("%0?\\d*d")), QStringLiteral("*"));
    return !QDir(pattern.path()).entryList({glob}, QDir::Files).isEmpty();
}

QString EncodeJob::consumerTarget() const
{
    // Without a consumer element the target is empty, and both callers then treat the export as a
    // single file.
    return xmlDocument().documentElement().firstChildElement("consumer").attribute("target");
}

// An empty result means there is no single file to watch; otherwise it is the path that
// wroteOutput checks for a one-file export.
QString EncodeJob::watchedOutput() const
{
    const QString written = consumerTarget();
    // Statistics, streams and picture sequences are not one growing file.
    if (written == QProcess::nullDevice() || written.contains(QLatin1String("://")) || written.contains(QLatin1Char('%')))
        return QString();
    return m_partial.isEmpty() ? objectName() : m_partial;
}

// Puts the project on track 0 and the exported file on track 1, joins them with the vqm
// transition, and returns that as XML with a consumer added. An empty string means that one of the
// steps failed.
QString EncodeJob::videoQualityDocument() const
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Profile& profile = mlt.profile();
    Mlt::Tractor tractor(profile);
    Mlt::Producer original(profile, xmlPath().toUtf8().constData());
    Mlt::Producer encoded(profile, objectName().toUtf8().constData());
    Mlt::Transition vqm(profile, "vqm");
    if (!tractor.is_valid() || !original.is_valid() || !encoded.is_valid() || !vqm.is_valid())
        return QString();
    tractor.set_track(original, 0);
    tractor.set_track(encoded, 1);
    tractor.plant_transition(vqm, 0, 1);
    vqm.set("render", 0);

    std::unique_ptr<QTemporaryFile> file(Util::writableTemporaryFile(objectName()));
    if ((!file->isOpen() && !file->open()) || !mlt.saveXML(file->fileName(), &tractor, false, file.get(), false))
        return QString();
    // Closed and opened again so that setContent reads from the beginning of what saveXML wrote.
    file->close();
    QDomDocument document;
    if (!file->open() || !document.setContent(file.get()))
        return QString();
    QDomElement consumer = document.createElement("consumer");
    consumer.setAttribute("mlt_service", "null");
    // -1 renders without dropping frames, so the comparison skips none; terminate_on_pause lets
    // the run end when the producer does.
    consumer.setAttribute("real_time", -1);
    consumer.setAttribute("terminate_on_pause", 1);
    QDomElement root = document.documentElement();
    // The consumer is placed behind the last profile, so that the profile is read before it;
    // without a profile it becomes the first child.
    QDomElement lastProfile = root.lastChildElement("profile");
    if (lastProfile.isNull())
        root.insertBefore(consumer, root.firstChild());
    else
        root.insertAfter(consumer, lastProfile);
    return document.toString(2);
}

void EncodeJob::onVideoQualityTriggered()
{
    const QString caption = tr("Video Quality Report");
    QString report = QFileDialog::getSaveFileName(WindowRequests::dialogParent(), caption,
                                                  KadrionSettings::singleton().encodePath(),
                                                  tr("Text Documents (*.txt);;All Files (*)"), nullptr,
                                                  Util::getFileDialogOptions());
    if (report.isEmpty())
        return;
    // The suffix is added before the check below, so that the check is made on the name really
    // used: "report" is tested as "report.txt".
    if (QFileInfo(report).suffix().isEmpty())
        report += ".txt";
    if (Util::warnIfNotWritable(report, WindowRequests::dialogParent(), caption))
        return;
    // Built here rather than in the job, since it needs the controller and its profile; the job
    // receives finished text and the same frame rate.
    const QString document = videoQualityDocument();
    if (document.isEmpty()) {
        LOG_WARNING() << "no quality comparison of" << xmlPath() << "and" << objectName();
        return;
    }
    const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    JobQueue::singleton().add(new VideoQualityJob(objectName(), document, report, profile.frame_rate_num(),
                                                  profile.frame_rate_den()));
}

void EncodeJob::onSpatialMediaTriggered()
{
    const QString suggested = equirectangularName(objectName(), KadrionSettings::singleton().encodePath());
    const QString target = QFileDialog::getSaveFileName(WindowRequests::dialogParent(), tr("Set Equirectangular Projection"),
                                                        suggested, QString(), nullptr, Util::getFileDialogOptions());
    if (target.isEmpty())
        return;
    SphericalCopy::start(objectName(), target);
}
