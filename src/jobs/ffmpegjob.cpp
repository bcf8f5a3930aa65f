/*
 * Runs ffmpeg and reads its report from standard error to work out progress. onReadyRead cuts the
 * stream into lines and parseLine takes them in the order ffmpeg prints them: the input's
 * duration, the output section, that stream's frame rate, then the progress lines. Duration and
 * rate together give the total number of frames, without which no percentage is reported. At the
 * end, onFinished checks that a promised output file is really there.
 */
#include "ffmpegjob.h"

#include <Mlt.h>
#include <QAction>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "logger.h"
#include "util.h"
#include "windowrequests.h"

FfmpegJob::FfmpegJob(const QString& name, const QStringList& args, bool isOpenLog)
    : AbstractJob(name)
    , m_args(args)
    , m_isOpenLog(isOpenLog)
{
    auto* open = new QAction(tr("Open"), this);
    connect(open, &QAction::triggered, this, &FfmpegJob::onOpenTriggered);
    m_successActions << open;
    setLabel(tr("Check %1").arg(Util::baseName(name)));
}

FfmpegJob::~FfmpegJob()
{
    // The child goes first, so that it cannot write the file again after its removal.
    killChild();
    removeUnfinishedProxy();
}

void FfmpegJob::start()
{
    const QString ffmpeg = programPath("ffmpeg");
    // ffmpeg reports on standard error; its standard output may carry media data.
    setReadChannel(QProcess::StandardError);
    LOG_DEBUG().noquote() << ffmpeg + ' ' + m_args.join(' ');
    m_pending.clear();
    startChild(ffmpeg, m_args);
    AbstractJob::start();
}

QString FfmpegJob::outputFile() const
{
    const QString last = m_args.isEmpty() ? QString() : m_args.last();
    // An argument following an option other than -y is taken as that option's value: in "-i
    // in.mp4" the last word names an input, whereas in "-y out.mp4" it is the output.
    if (last.isEmpty() || last == QLatin1String("-") || last.startsWith(QLatin1String("pipe:"))
        || last == QProcess::nullDevice() || (m_args.size() > 1 && m_args.at(m_args.size() - 2).startsWith('-')
                                              && m_args.at(m_args.size() - 2) != QLatin1String("-y")))
        return QString();
    return last;
}

void FfmpegJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // A run that ends well but leaves no file is a failure: what follows it would use nothing.
    const QString output = outputFile();
    // A stopped job is left out, and so is one without an output file. QFileInfo gives size 0 for
    // a missing file, so missing and empty files are caught alike.
    if (exitStatus == QProcess::NormalExit && exitCode == 0 && !stopped() && !output.isEmpty()
        && QFileInfo(output).size() <= 0) {
        appendToLog(QString("ffmpeg wrote no output file %1\n").arg(output));
        exitCode = 1;
    }
    AbstractJob::onFinished(exitCode, exitStatus);
}

void FfmpegJob::onOpenTriggered()
{
    if (m_isOpenLog) {
        emit WindowRequests::singleton().textRequested(tr("FFmpeg Log"), log());
    } else {
        emit WindowRequests::singleton().openRequested(objectName());
    }
}

void FfmpegJob::onReadyRead()
{
    // A chunk may end in the middle of a line. With "a\rfra" the line "a\r" is parsed and "fra"
    // stays in m_pending until the next read completes it.
    m_pending += readAll();
    int start = 0;
    for (int i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending.at(i);
        if (c == '\n' || c == '\r') {
            parseLine(QString::fromUtf8(m_pending.mid(start, i + 1 - start)));
            start = i + 1;
        }
    }
    m_pending.remove(0, start);
}

void FfmpegJob::parseLine(const QString& line)
{
    if (line.contains("Duration:")) {
        readDuration(line);
        appendToLog(line);
    } else if (m_outputSeen) {
        // The rate is looked for only after "Output " was seen, so an input stream's " fps" is not
        // used. Once a total above 0 is known, this branch is closed.
        if (m_totalFrames == 0 && line.contains(" fps")) {
            readTotalFrames(line);
            appendToLog(line);
        } else if (line.startsWith("frame=") && m_totalFrames > 0) {
            readFrame(line);
        } else if (!line.trimmed().isEmpty()) {
            appendToLog(line);
        }
    } else {
        if (line.contains("Output "))
            m_outputSeen = true;
        appendToLog(line);
    }
}

void FfmpegJob::readDuration(const QString& line)
{
    const QString rest = line.mid(line.indexOf("Duration:") + 9);
    // From "Duration: 00:00:10.00, start: 0" this keeps the text up to the comma; the blank in
    // front is trimmed when it is used.
    m_duration = rest.section(',', 0, 0);
    emit progressUpdated(standardItem(), 0);
}

void FfmpegJob::readTotalFrames(const QString& line)
{
    Mlt::Profile profile;
    static const QRegularExpression fps("(\\d+|\\d+.\\d+) fps");
    const QRegularExpressionMatch match = fps.match(line);
    if (match.hasMatch()) {
        // Rates are held in thousandths: "29.97 fps" becomes 29970/1000.
        const int n = int(std::lround(match.captured(1).toFloat() * 1000.0f));
        profile.set_frame_rate(n, 1000);
    } else {
        profile.set_frame_rate(25, 1);
    }
    Mlt::Properties properties;
    // MLT needs a profile to turn a time into frames: ten seconds at 25 fps give 250. The profile
    // is lent to the properties without a destructor and must outlive the call.
    properties.set("_profile", profile.get_profile(), 0);
    m_totalFrames = qMax(0, properties.time_to_frames(m_duration.trimmed().toLatin1().constData()));
}

void FfmpegJob::readFrame(const QString& line)
{
    QString text = line.mid(line.indexOf("frame=") + 6);
    const int fpsAt = text.indexOf(" fps");
    if (fpsAt >= 0)
        text.truncate(fpsAt);
    const int frame = text.trimmed().toInt();
    // parseLine calls this only with a total above 0, so the divisor is never 0. Frame 50 of 250
    // gives 20.
    const int percent = int(std::lround(frame * 100.0 / m_totalFrames));
    // Progress lines come often, so the signal goes out only when the whole percentage changes.
    if (percent != m_previousPercent) {
        emit progressUpdated(standardItem(), percent);
        m_previousPercent = percent;
    }
}
