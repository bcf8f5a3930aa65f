/*
 * Runs melt as a child process, on a temporary XML file or on given arguments, and turns its error
 * output into progress, log text and failures. start builds the command line and environment;
 * onReadyRead then passes each line to parseLine, which also feeds the watches. The watches look
 * for failed writes, a run that never begins to render and one that hangs, and answer with
 * failWith or a single restart. onFinished checks the output file of an argument job before it
 * hands the exit code to the base class, and may start melt again instead.
 */
#include "meltjob.h"

#include <Mlt.h>
#include <QAction>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cstring>

#include "logger.h"
#include "mltcontroller.h"
#include "util.h"
#include "windowrequests.h"

namespace {

// The integer after a label, up to the next comma (or the end of the line).
int numberAfter(const QString& line, const QString& label)
{
    // From "Current Frame: 120, percentage: 45" the label "Frame:" gives 120, and "percentage:",
    // with no comma after it, gives the rest of the line, 45. Callers first check that the label
    // is there, since the start would be meaningless without it. Text that is no number gives 0.
    const int start = line.indexOf(label) + label.size();
    const int comma = line.indexOf(',', start);
    return line.mid(start, comma < 0 ? -1 : comma - start).trimmed().toInt();
}

}

MeltJob::MeltJob(const QString& name, const QString& xml, int frameRateNum, int frameRateDen)
    : AbstractJob(name)
    , m_profile(new Mlt::Profile)
{
    if (!xml.isEmpty()) {
        auto* viewXml = new QAction(tr("View XML"), this);
        viewXml->setToolTip(tr("View the MLT XML for this job"));
        connect(viewXml, &QAction::triggered, this, &MeltJob::onViewXmlTriggered);
        m_standardActions << viewXml;
        m_xml.reset(Util::writableTemporaryFile(name, "qovra-XXXXXX.mlt"));
        if (m_xml->open()) {
            m_xml->write(xml.toUtf8());
            // Closing a QTemporaryFile leaves it on disk under its name, so melt can open it by
            // path.
            m_xml->close();
        } else {
            LOG_ERROR() << "failed to write the job XML" << m_xml->fileName();
        }
    } else {
        addOutputActions();
    }
    // The profile serves only to turn frame numbers into times in reportedPosition. A rate that is
    // not positive leaves the profile's default.
    if (frameRateNum > 0 && frameRateDen > 0)
        m_profile->set_frame_rate(frameRateNum, frameRateDen);
    // melt may hang on a write that failed, deaf to the request to end.
    connect(&m_outputWatch, &OutputWatch::failed, this, &MeltJob::failWith);
    // The process id is known only once the child runs. Each new start of the child emits the
    // signal again, which points both watches at the new process.
    connect(this, &QProcess::started, this, [this] {
        m_stallWatch.start(processId());
        m_progressWatch.start(processId(), watchedOutput());
    });
    connect(&m_stallWatch, &StallWatch::stalled, this, &MeltJob::onStalled);
    // Nor does it end when all its threads wait on each other: the queue goes on.
    connect(&m_progressWatch, &ProgressWatch::hung, this, &MeltJob::onHung);
}

MeltJob::MeltJob(const QString& name, const QStringList& args, int frameRateNum, int frameRateDen)
    : MeltJob(name, QString(), frameRateNum, frameRateDen)
{
    // A non-empty list marks an argument job from here on: arguments uses it in place of the XML,
    // and onFinished checks the output file only for such a job.
    m_args = args;
}

void MeltJob::addOutputActions()
{
    auto* open = new QAction(tr("Open"), this);
    open->setToolTip(tr("Open the output file in the Qovra player"));
    connect(open, &QAction::triggered, this, &MeltJob::onOpenTiggered);
    auto* showFolder = new QAction(tr("Show In Folder"), this);
    showFolder->setToolTip(tr("Show In Folder"));
    connect(showFolder, &QAction::triggered, this, &MeltJob::onShowFolderTriggered);
    m_successActions << open << showFolder;
}

MeltJob::~MeltJob()
{
}

QString MeltJob::xmlPath() const
{
    return m_xml ? m_xml->fileName() : QString();
}

QString MeltJob::xmlString() const
{
    if (!m_xml || !m_xml->open())
        return QString();
    const QByteArray bytes = m_xml->readAll();
    m_xml->close();
    // Only the text before the first zero byte counts.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

QDomDocument MeltJob::xmlDocument() const
{
    QDomDocument document;
    document.setContent(xmlString());
    return document;
}

bool MeltJob::setXmlDocument(const QDomDocument& document)
{
    // Written through the job's own handle: the temporary file keeps it open.
    if (!m_xml || !m_xml->open())
        return false;
    const QByteArray bytes = document.toByteArray(2);
    // The file is emptied first because opening it does not truncate it: a shorter document would
    // leave the old one's tail behind. write may only fill a buffer, so flush is what shows
    // whether the bytes reached the file.
    const bool written = m_xml->resize(0) && m_xml->write(bytes) == bytes.size() && m_xml->flush();
    m_xml->close();
    if (!written)
        LOG_ERROR() << "failed to rewrite the job XML" << m_xml->fileName() << m_xml->errorString();
    return written;
}

QStringList MeltJob::arguments() const
{
    QStringList args {"-verbose", "-progress2", "-abort"};
    if (!m_args.isEmpty()) {
        args << m_args;
    } else {
        // Encoded so that a "?" in the path is not taken for the start of the options, such as the
        // one added below: "/tmp/a?.mlt" becomes "%2Ftmp%2Fa%3F.mlt".
        QString xml = "xml:" + QString::fromLatin1(QUrl::toPercentEncoding(xmlPath()));
        if (m_useMultiConsumer)
            xml += "?multi:1";
        args << xml;
    }
    return args;
}

void MeltJob::start()
{
    if (m_args.isEmpty() && !m_xml) {
        AbstractJob::start();
        LOG_ERROR() << "the job XML is empty!";
        appendToLog("Error: the job XML is empty!\n");
        // Reported later: the queue calls start with its lock held.
        QTimer::singleShot(0, this, [this] { emit finished(this, false, QString()); });
        return;
    }
    const QString melt = programPath("melt");
    // melt prints its progress on the error stream, and readLine in onReadyRead takes from the
    // channel chosen here.
    setReadChannel(QProcess::StandardError);
    QStringList args = arguments();
    LOG_DEBUG().noquote() << melt + ' ' + args.join(' ');
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    env.insert("QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough");
    // An export decodes one clip at a time: it takes the engine's thread count.
    if (Mlt::Controller::limitsDecoderThreads())
        env.remove("MLT_AVFORMAT_THREADS");
    setProcessEnvironment(env);
    if (m_useStdin)
        args << "-getc";
    startChild(melt, args);
    AbstractJob::start();
    // Called even when there is no file to watch: no timer runs then, but the watch's failed flag
    // is cleared, so a write error in melt's output can still be reported.
    m_outputWatch.start(watchedOutput());
}

void MeltJob::onViewXmlTriggered()
{
    emit WindowRequests::singleton().textRequested(tr("MLT XML"), xmlString());
}

void MeltJob::onOpenTiggered()
{
    emit WindowRequests::singleton().openRequested(objectName());
}

void MeltJob::onShowFolderTriggered()
{
    Util::showInFolder(objectName());
}

void MeltJob::onStalled()
{
    const int seconds = StallWatch::kStallMs / 1000;
    // One restart is allowed. A second stall is only logged, and melt is left running in case it
    // is merely slow.
    if (m_restartedStalled) {
        appendToLog(QString("melt has still not begun rendering after %1 s\n").arg(seconds));
        return;
    }
    m_restartedStalled = true;
    restartChild(QString("melt has not begun rendering after %1 s: running it once more").arg(seconds));
}

void MeltJob::onHung(int seconds)
{
    failWith(tr("melt made no progress for %1 s, using no processor time and writing nothing: it was ended")
                 .arg(seconds));
}

void MeltJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_outputWatch.stop();
    m_stallWatch.stop();
    m_progressWatch.stop();
    m_restartedStalled = false;
    // Only argument jobs are checked, as their object name is the output path. A stopped job may
    // rightly have left no file or an empty one.
    if (exitStatus == QProcess::NormalExit && exitCode == 0 && !m_args.isEmpty() && !stopped()) {
        const QFileInfo output(objectName());
        // melt ends with 0 after only printing its usage when its producer does not load.
        if (!output.exists()) {
            appendToLog(QString("melt wrote no output file %1\n").arg(objectName()));
            exitCode = 1;
        } else if (startAgainIfEmpty(objectName())) {
            // Returns before the base class hears of the end, so the job is not reported as
            // finished while its second run goes on.
            return;
        } else if (output.size() == 0) {
            // Reached when the second run also wrote nothing: the first empty file led to the
            // restart above, and this one turns the exit code 0 into 1.
            appendToLog(QString("melt wrote nothing to %1\n").arg(objectName()));
            exitCode = 1;
        }
    }
    m_restartedEmpty = false;
    AbstractJob::onFinished(exitCode, exitStatus);
    // Reports a crash of melt's own, for example exit code 11 as signal 11. A child ended by stop
    // or failWith can also look crashed, so a stopped job or one with a failure already recorded
    // is left out.
    if (exitStatus != QProcess::NormalExit && exitCode != 0 && !stopped() && failure().isEmpty()) {
        const QString position = reportedPosition();
        const QString crash = crashReason(exitCode);
        appendUncapped(QString("%1 at %2\n").arg(crash, position));
        emit finished(this, false, QString("%1: %2").arg(position, crash));
    }
}

bool MeltJob::startAgainIfEmpty(const QString& path)
{
    const QFileInfo output(path);
    if (m_restartedEmpty || path.isEmpty() || !output.exists() || output.size() > 0)
        return false;
    // Its consumer can end before it has begun, with 0 and nothing written.
    m_restartedEmpty = true;
    const QString reason = QString("melt ended having written nothing to %1: running it once more")
                               .arg(output.fileName());
    LOG_WARNING() << reason;
    startAgain(reason);
    return true;
}

QString MeltJob::crashReason(int signal)
{
    // A crash gives the signal as its exit code.
    return tr("melt crashed with signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
}

QString MeltJob::reportedPosition() const
{
    // The producer exists only to convert the frame number, and "colour:" needs no file. At 25
    // frames per second, frame 250 is ten seconds in. The text is copied into the QString before
    // the producer goes.
    Mlt::Producer producer(*m_profile, "colour:");
    return QString::fromLatin1(producer.frames_to_time(m_currentFrame));
}

void MeltJob::onReadyRead()
{
    for (QByteArray line = readLine(); !line.isEmpty(); line = readLine())
        parseLine(QString::fromUtf8(line));
}

void MeltJob::parseLine(const QString& line)
{
    // One line can hold both the frame and the percentage, so this part does not return.
    if (line.contains("Frame:")) {
        const int frame = numberAfter(line, "Frame:");
        // The same frame reported again is no progress, so the hang watch is told only of a
        // change.
        if (frame != m_currentFrame)
            m_progressWatch.progressed();
        m_currentFrame = frame;
        // A reported frame means rendering has begun, which is all the stall watch waits for.
        m_stallWatch.stop();
    }
    // Lines without a percentage are melt's messages: they go to the log and are searched for
    // write errors. Progress lines stay out of both.
    if (!line.contains("percentage:")) {
        appendToLog(line);
        m_outputWatch.readLine(line);
        return;
    }
    const int percent = numberAfter(line, "percentage:");
    // Many frames share one percentage, ten each in a 1000-frame job, so only a change is passed
    // on. The stored value begins at 0, so an opening 0 is not reported.
    if (percent != m_previousPercent) {
        emit progressUpdated(standardItem(), percent);
        QCoreApplication::processEvents();
        m_previousPercent = percent;
    }
}
