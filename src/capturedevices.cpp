/*
 * Finds cameras and audio inputs by asking ffmpeg for its source listings and turning the text
 * into pairs of readable name and resource. The listings run as parallel processes under shared
 * deadlines, and their outputs come back in the order of the requests, so an index ties each
 * output to its prefix and its video or audio list. Device nodes that no listing named are added
 * last. The two parsers work on plain text alone and need no process; the DirectShow one is
 * separate from the path that list() takes.
 */
#include "capturedevices.h"

#include "logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

const int kStartMs = 2000;
const int kFinishMs = 4000;

QStringList linesOf(const QByteArray& text)
{
    // Decoded up to a NUL, if any; lines end with CR, LF or both.
    const QString decoded = QString::fromUtf8(text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')));
    // A CR LF pair splits twice; the empty piece between the two is dropped, as blank lines are.
    return decoded.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
}

// One ffmpeg call: its arguments, what goes before each name it reports to form the resource, and
// which list the results join.
struct Listing
{
    QStringList args;
    QString prefix;
    bool video;
};

// Runs the listings side by side, so that together they take at most the
// time one may take; the output of those that ended in time, by position.
QVector<QByteArray> runAll(const QString& ffmpeg, const QVector<Listing>& listings)
{
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Listing& listing : listings) {
        LOG_DEBUG() << ffmpeg << listing.args;
        auto process = std::make_unique<QProcess>();
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setProgram(ffmpeg);
        process->setArguments(listing.args);
        process->start(QIODevice::ReadOnly);
        processes.push_back(std::move(process));
    }
    // One deadline serves all processes: if the first takes 1500 ms to start, the others have 500
    // ms left.
    QDeadlineTimer started(kStartMs);
    for (auto& process : processes)
        process->waitForStarted(int(qMax<qint64>(0, started.remainingTime())));
    QCoreApplication::processEvents();
    QDeadlineTimer finished(kFinishMs);
    for (auto& process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(qMax<qint64>(0, finished.remainingTime())));
    }
    QCoreApplication::processEvents();
    QVector<QByteArray> outputs;
    for (auto& process : processes) {
        // A process that never started is also NotRunning with a NormalExit status, so its error
        // has to be checked too. The exit code is not considered.
        const bool ended = process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit
                           && process->error() != QProcess::FailedToStart;
        if (!ended)
            LOG_WARNING() << "no device listing from" << process->program() << process->arguments();
        // A failed listing still adds an empty array, since the caller matches outputs to listings
        // by index.
        outputs << (ended ? process->readAllStandardOutput() : QByteArray());
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kFinishMs);
        }
    }
    return outputs;
}

// Compares resources, not names, because a name may carry a description as well.
bool listed(const QVector<CaptureDevice>& devices, const QString& resource)
{
    for (const CaptureDevice& device : devices) {
        if (device.resource == resource)
            return true;
    }
    return false;
}

} // namespace

QVector<CaptureDevice> CaptureDevices::parseSources(const QByteArray& text, const QString& prefix)
{
    // "* name [description] (media types)"; the star marks the default device.
    static const QRegularExpression entry(QStringLiteral("^\\s*\\*?\\s*(\\S.*?) \\[(.*)\\](?: \\([^)]*\\))?\\s*$"));
    QVector<CaptureDevice> devices;
    for (const QString& line : linesOf(text)) {
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        // ALSA's sink that discards everything is no input.
        if (name == QLatin1String("null"))
            continue;
        const QString description = match.captured(2).trimmed();
        // With prefix "pulse:", the line "* mic0 [USB Mic] (audio)" gives the name "USB Mic
        // (mic0)" and the resource "pulse:mic0". Both texts go into one arg() call, so a "%2"
        // inside a description stays as it is.
        devices.append({description.isEmpty() || description == name ? name
                                                                     : QStringLiteral("%1 (%2)").arg(description, name),
                        prefix + name});
    }
    return devices;
}

CaptureDevices CaptureDevices::parseDirectShow(const QByteArray& text)
{
    static const QString friendlyMarker = QStringLiteral("]  \"");
    static const QString alternativeMarker = QStringLiteral("]     Alternative name \"");
    CaptureDevices devices;
    // Stays set once the audio heading is met; entries before it count as video.
    bool audio = false;
    QString friendly;
    for (const QString& line : linesOf(text)) {
        if (line.contains(QLatin1String("DirectShow audio devices")))
            audio = true;
        int at = line.indexOf(friendlyMarker);
        if (at >= 0) {
            // Held until the alternative name follows on a later line; only that line adds a
            // device.
            friendly = line.mid(at + friendlyMarker.size()).remove('"');
            continue;
        }
        at = line.indexOf(alternativeMarker);
        if (at < 0)
            continue;
        const QString alternative = line.mid(at + alternativeMarker.size()).remove('"');
        LOG_DEBUG() << (audio ? "audio" : "video") << friendly << alternative;
        (audio ? devices.audio : devices.video).append({friendly, alternative});
    }
    return devices;
}

CaptureDevices CaptureDevices::list(const QString& ffmpeg, const QString& deviceFolder)
{
    const QVector<Listing> listings = {
        {{"-hide_banner", "-sources", "video4linux2"}, QStringLiteral("video4linux2:"), true},
        {{"-hide_banner", "-sources", "pulse"}, QStringLiteral("pulse:"), false},
        {{"-hide_banner", "-sources", "alsa"}, QStringLiteral("alsa:"), false},
    };
    const QVector<QByteArray> outputs = runAll(ffmpeg, listings);
    CaptureDevices devices;
    for (int i = 0; i < listings.size(); ++i) {
        QVector<CaptureDevice>& list = listings.at(i).video ? devices.video : devices.audio;
        list += parseSources(outputs.at(i), listings.at(i).prefix);
    }
    const QDir folder(deviceFolder);
    // Device nodes are not regular files, so QDir::System is needed to see them.
    for (const QString& node : folder.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(node);
        // The prefix is added before comparing, as parseSources stores "video4linux2:/dev/video0"
        // for the node "/dev/video0".
        if (!listed(devices.video, QStringLiteral("video4linux2:") + path))
            devices.video.append({path, QStringLiteral("video4linux2:") + path});
    }
    return devices;
}
