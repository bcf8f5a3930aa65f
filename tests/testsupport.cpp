/*
 * Gives the tests their common tools: media made with ffmpeg, projects written and rendered by
 * melt, measurements of memory, logs and pictures, and ways to drive the main window. Child
 * programs go through runIn(), which kills a run that takes too long and repeats a failed melt run
 * once. Many helpers report failure through their result, such as an empty string, an empty list
 * or -1, so a caller has to look at it before going on. The window helpers work on the singletons
 * of the window and the controller, so whatever one test leaves there is what the next one finds.
 */
#include "testsupport.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QAbstractButton>
#include <QDir>
#include <QDomDocument>
#include <QMutex>
#include <QSet>
#include <QQmlEngine>
#include <QQmlError>

#include "foreignclipxml.h"
#include "qmltypes/qmlutilities.h"
#include <QKeyEvent>
#include <QTest>
#include <QThreadPool>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <Mlt.h>

#include "abstractappender.h"
#include "jobs/jobqueue.h"
#include "logger.h"
#include "commands/playlistcommands.h"
#include "mainwindow.h"
#include "docks/timelinedock.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "spatialmedia/mpeg4container.h"

#include <malloc.h>
#include <csignal>
#include <fstream>
#include <memory>

namespace TestSupport {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

MainWindow& window()
{
    return MainWindow::singleton();
}

PlaylistModel& bin()
{
    return *window().playlistModel();
}

int threadCount()
{
    // The kernel keeps one folder per thread here, so the count includes threads started by
    // libraries.
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The name is matched as a prefix and must include the colon: for "VmHWM:" the line "VmHWM:   1234
// kB" gives "1234 kB". An unknown field gives an empty array.
QByteArray statusField(const char* name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed();
    }
    return QByteArray();
}

qint64 peakMemory()
{
    const QByteArray peak = statusField("VmHWM:");
    return peak.isEmpty() ? -1 : peak.split(' ').first().toLongLong();
}

// Writing 5 to this file sets the kernel's peak back to the present resident size. If it can't be
// opened, the old peak stays.
void resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

static qint64 fileResidentKb()
{
    // A missing field gives 0, as splitting an empty array still yields one empty item.
    return statusField("RssFile:").split(' ').first().toLongLong();
}

MemoryGrowth::MemoryGrowth()
{
    // The reset has to come before the reading, so that the start value is the present size and
    // not an earlier peak.
    resetPeakMemory();
    m_residentKb = peakMemory();
    m_fileKb = fileResidentKb();
}

qint64 MemoryGrowth::kilobytes() const
{
    // Pages of mapped files are taken off, as they are not memory the code allocated. If the peak
    // goes from 100000 to 150000 kB and the mapped files from 20000 to 30000 kB, the growth is
    // 40000 kB. Mapped files that shrank count as 0, or they would add to the growth.
    return peakMemory() - m_residentKb - qMax<qint64>(0, fileResidentKb() - m_fileKb);
}

QString MemoryGrowth::describe() const
{
    return QStringLiteral("peak %1 kB from %2 kB; mapped files %3 kB from %4 kB")
        .arg(peakMemory())
        .arg(m_residentKb)
        .arg(fileResidentKb())
        .arg(m_fileKb);
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped on their own and are missing from uordblks, so both numbers are
    // needed.
    return qint64(info.uordblks + info.hblkhd);
}

namespace {

// The CRC-32 that PNG puts behind each chunk, worked out bit by bit with the reflected polynomial.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // The bracket on the right is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is applied only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray& data, int at, quint32 value)
{
    // The shifts are 24, 16, 8 and 0, so 0x01020304 is stored as 01 02 03 04. The array must
    // already reach to at + 4.
    for (int i = 0; i < 4; ++i)
        data[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

} // namespace

// Writes a PNG that holds one pixel but whose header claims the given size, so a reader's handling
// of huge sizes can be tried with a tiny file.
QString writeClaimingPng(const QString& path, int width, int height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // Signature (8), length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    putBigEndian(png, 16, quint32(width));
    putBigEndian(png, 20, quint32(height));
    // The checksum covers the chunk type (4 bytes) and the header data (13), which makes 17 bytes
    // from offset 12. It must come after both sizes are in place, or a reader would reject the
    // header before it looked at them.
    putBigEndian(png, 29, crc32(png.mid(12, 17)));
    writeFile(path, png);
    return path;
}

// Unlike a plain sleep this keeps timers, repaints and queued calls going. It may last longer than
// asked when one handler runs long.
void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void useEngineDefaultsInChild()
{
    // A child inherits the environment of this process, so the variable has to go here before the
    // child starts. It stays removed for the rest of this process too.
    if (Mlt::Controller::limitsDecoderThreads())
        unsetenv("MLT_AVFORMAT_THREADS");
}

void collectQmlWarnings(QStringList* warnings)
{
    // Nothing here ends the connection, so the list must live as long as the engine can warn. A
    // second call adds a second connection and leaves the first in place.
    QObject::connect(QmlUtilities::sharedEngine(), &QQmlEngine::warnings, [warnings](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors)
            *warnings << error.toString();
    });
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_old);
    // A write beyond the limit raises this signal, which by default ends the process. Ignored, it
    // lets the write fail with an error that the tested code can handle.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit is lowered: an ordinary process may raise that again up to the hard one,
    // which the destructor relies on.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes back first, so that no write can hit it once the old handler is in place
    // again.
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

// The wait runs the event loop between its checks. The queue is asked once more at the end, so
// jobs that finish just at the deadline still count as done.
bool waitForJobs(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (JobQueue::singleton().hasIncomplete() && timer.elapsed() < timeoutMs)
        QTest::qWait(50);
    return !JobQueue::singleton().hasIncomplete();
}

ProcessResult run(const QString& program, const QStringList& args, int timeoutMs)
{
    // An empty folder leaves the child in the working folder of the test.
    return runIn(QString(), program, args, timeoutMs);
}

namespace {

ProcessResult runOnce(const QString& folder, const QString& program, const QStringList& args, int timeoutMs)
{
    ProcessResult result;
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    // A program that can't be started gives a result with its default values and no output.
    if (!p.waitForStarted(30000))
        return result;
    // With its input closed the child reads end of file at once, and can't sit waiting for keys.
    p.closeWriteChannel();
    result.finished = p.waitForFinished(timeoutMs);
    if (!result.finished) {
        p.kill();
        // Waiting after the kill collects the child, so the exit status and the output read below
        // are final.
        p.waitForFinished(5000);
    }
    // A killed or crashed child has no exit code of its own; -1 keeps it apart from a normal end
    // with 0.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

// True when the avformat target named in melt's arguments got no bytes at all.
bool wroteNothing(const QString& folder, const QStringList& args)
{
    // A bare "avformat:" of 9 characters names no target and is passed over. Without any target
    // the function returns false, so such a run isn't judged by its output.
    for (const QString& arg : args) {
        if (!arg.startsWith(QLatin1String("avformat:")) || arg.size() == 9)
            continue;
        // A relative target is looked up from the folder the child ran in, as the child itself
        // does.
        const QFileInfo target(QDir(folder.isEmpty() ? QDir::currentPath() : folder), arg.mid(9));
        // A file that doesn't exist has size 0 here, so a missing target counts as nothing written
        // too.
        if (!target.fileName().contains('%'))
            return target.size() == 0;
        // For a numbered target such as "frame%05d.png" the prefix is "frame", and one file that
        // matches "frame*" is enough. Files left from an earlier run match as well.
        const QString prefix = target.fileName().section('%', 0, 0);
        return target.dir().entryList({prefix + '*'}, QDir::Files).isEmpty();
    }
    return false;
}

} // namespace

// melt itself sometimes fails under load, whatever it renders: it never ends (its
// read-ahead and consumer threads wait on each other), or it ends at once with
// success and nothing written (its consumer stops before the first frame; twice in
// a row once on a loaded machine, so the checks that count frames render without
// the read-ahead thread, real_time=0). Such a run is made once more, and said; a
// document that makes melt fail fails twice.
ProcessResult runIn(const QString& folder, const QString& program, const QStringList& args, int timeoutMs)
{
    ProcessResult result = runOnce(folder, program, args, timeoutMs);
    if (program != QLatin1String("melt"))
        return result;
    const bool hung = !result.finished;
    if (hung || (result.exitCode == 0 && wroteNothing(folder, args))) {
        qWarning().noquote() << "melt" << (hung ? "never ended" : "ended with nothing written") << "on"
                             << args.join(' ') << "- running it once more";
        // The second result stands whatever it is, so a document that hangs both times takes about
        // twice the timeout.
        result = runOnce(folder, program, args, timeoutMs);
    }
    return result;
}

static QString ffmpeg(const QString& path, const QStringList& inputs, const QStringList& outputArgs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args {"-y", "-v", "error", "-nostdin"};
    // ffmpeg applies options to the file named after them, so the inputs come first, then the
    // output options, then the output path.
    args << inputs << outputArgs << path;
    auto r = run("ffmpeg", args);
    // Success needs both a clean exit and the file; callers get its absolute path, or an empty
    // string after the warning.
    if (r.exitCode != 0 || !QFileInfo::exists(path)) {
        qWarning("ffmpeg failed: %s", r.err.constData());
        return QString();
    }
    return QFileInfo(path).absoluteFilePath();
}

QString makeVideo(const QString& path, double seconds, const QString& size, const QString& rate,
                  bool withAudio)
{
    QStringList in {"-f", "lavfi", "-i",
                    QString("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate).arg(seconds)};
    if (withAudio)
        in << "-f" << "lavfi" << "-i" << QString("sine=frequency=440:duration=%1").arg(seconds);
    // A key frame at least every 5 frames keeps seeking in the clip cheap, as few frames have to
    // be decoded to reach any position.
    QStringList out {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", "5"};
    if (withAudio)
        out << "-c:a" << "aac" << "-shortest";
    return ffmpeg(path, in, out);
}

QString makeColorVideo(const QString& path, const QString& color, double seconds,
                       const QString& size, const QString& rate)
{
    QStringList in {"-f", "lavfi", "-i",
                    QString("color=c=%1:size=%2:rate=%3:duration=%4").arg(color, size, rate).arg(seconds)};
    return ffmpeg(path, in, {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast"});
}

QString makeMedia(const QString& path, const QStringList& lavfiSources, const QStringList& outputArgs)
{
    // Each source becomes an input of its own, numbered from 0 in the order of the list, so
    // outputArgs can refer to them with -map.
    QStringList in;
    for (const QString& source : lavfiSources)
        in << "-f" << "lavfi" << "-i" << source;
    return ffmpeg(path, in, outputArgs);
}

SharedFrame shownFrame(Mlt::Producer& producer, int channels, mlt_image_format format)
{
    const int position = producer.position();
    Mlt::Frame* frame = producer.get_frame();
    if (!frame)
        return SharedFrame();
    // The seek puts the producer exactly one frame on whatever its speed is, so calls in a row
    // return frames in a row.
    producer.seek(position + 1);
    Mlt::Profile* profile = producer.profile();
    mlt_image_format imageFormat = format;
    int width = profile->width();
    int height = profile->height();
    // Picture and sound are fetched while the frame is still at hand, so that they are in it when
    // the shared copy is made.
    frame->get_image(imageFormat, width, height);
    mlt_audio_format audioFormat = mlt_audio_s16;
    int frequency = 48000;
    // The number of samples depends on the position when the rate doesn't divide evenly. At 25
    // frames a second it is 48000 / 25 = 1920; at 30000/1001 it would be 1601.6, so frames have
    // 1601 or 1602.
    int samples = mlt_audio_calculate_frame_samples(float(profile->fps()), frequency, frame->get_position());
    frame->get_audio(audioFormat, frequency, channels, samples);
    SharedFrame shared(*frame);
    delete frame;
    return shared;
}

QString makeAudio(const QString& path, double seconds, int frequency)
{
    QStringList in {"-f", "lavfi", "-i",
                    QString("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds)};
    // With no output options ffmpeg picks the codec from the file extension.
    return ffmpeg(path, in, {});
}

QString makeImage(const QString& path, const QString& size)
{
    QStringList in {"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=1:duration=1").arg(size)};
    return ffmpeg(path, in, {"-frames:v", "1"});
}

QJsonArray ffprobeStreams(const QString& path)
{
    const auto r = run("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path});
    // Output that isn't JSON, as after a failed run, ends as an empty array.
    return QJsonDocument::fromJson(r.out).object().value("streams").toArray();
}

QJsonObject ffprobeStream(const QString& path, const QString& type)
{
    // Counting the frames makes ffprobe decode the file, so this is much slower than
    // ffprobeStreams() on a long clip. The first stream of the type is returned, or an empty
    // object.
    const auto r = run("ffprobe", {"-v", "error", "-show_streams", "-count_frames", "-of", "json", path});
    for (const QJsonValue& value : QJsonDocument::fromJson(r.out).object().value("streams").toArray())
        if (value.toObject().value("codec_type").toString() == type)
            return value.toObject();
    return {};
}

bool moovBeforeMdat(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary | std::ios::ate);
    auto root = Mpeg4Container::load(in);
    // Both boxes are checked before their positions are compared; a file that can't be parsed or
    // lacks one of them gives false.
    return root && root->moovBox() && root->mdatBox() && root->moovBox()->position < root->mdatBox()->position;
}

QString framemd5(const QString& path)
{
    // Copying the streams means the checksums are of the packets as stored, not of decoded
    // pictures, so two files match only if nothing was encoded anew.
    const auto r = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"});
    if (r.exitCode != 0)
        return QString();
    // The side data fields run from ", S=" to the end of the line. They are cut so that files
    // compare by their packets alone.
    return QString::fromUtf8(r.out).remove(QRegularExpression(", S=[^\n]*"));
}

QString meltProject(const QString& path, const QStringList& meltArgs)
{
    // melt writes its working folder as the document root and paths below it
    // relative to it: an empty folder of its own keeps every path absolute,
    // whatever folder the test was started from.
    static QTemporaryDir neutral(QDir::temp().filePath("melt-XXXXXX"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args = meltArgs;
    args << "-consumer" << QString("xml:%1").arg(QFileInfo(path).absoluteFilePath());
    auto r = runIn(neutral.path(), "melt", args);
    if (r.exitCode != 0 || !QFileInfo::exists(path)) {
        qWarning("melt failed: %s", r.err.constData());
        return QString();
    }
    // Without that root, relative paths a test writes in later resolve
    // against the project's folder.
    QByteArray xml = readFile(path);
    // melt writes its working folder with links resolved, so the text to look for needs the
    // canonical path, and escaped as in an attribute.
    const QString cwd = QFileInfo(neutral.path()).canonicalFilePath();
    const QByteArray root = " root=\"" + cwd.toHtmlEscaped().toUtf8() + "\"";
    const int at = xml.indexOf(root);
    // If the attribute isn't found, the project stays as melt wrote it.
    if (at >= 0) {
        xml.remove(at, root.size());
        writeFile(path, xml);
    }
    return QFileInfo(path).absoluteFilePath();
}

// Unlike meltProject(), this runs melt in the folder itself with the target as given, and leaves
// the root attribute in the document. Arguments may thus name clips relative to the folder.
QString meltProjectIn(const QString& folder, const QString& target, const QStringList& meltArgs)
{
    const QString path = QDir(folder).absoluteFilePath(target);
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto r = runIn(folder, "melt", QStringList(meltArgs) << "-consumer" << QString("xml:%1").arg(target));
    if (r.exitCode != 0 || !QFileInfo::exists(path)) {
        qWarning("melt failed: %s", r.err.constData());
        return QString();
    }
    return QDir::cleanPath(path);
}

// Returns the project text with a consumer put in before the closing tag; no file is written. The
// attributes go in as they are and must be valid XML, while the target is escaped here. An
// unreadable project gives an empty string.
QString renderDocument(const QString& project, const QString& target, const QString& consumerAttributes)
{
    QString document = QString::fromUtf8(readFile(project));
    // Both values are filled in by one call, so a target with a percent sign, as in
    // "frame%05d.png", isn't taken for a placeholder.
    const QString consumer = QString("<consumer mlt_service=\"avformat\" target=\"%1\" %2/></mlt>")
                                 .arg(target.toHtmlEscaped(), consumerAttributes);
    return document.replace("</mlt>", consumer);
}

bool meltPlays(const QString& path, QString* errors)
{
    // A negative real_time makes melt work through every frame instead of dropping late ones, and
    // terminate_on_pause lets it end after the last.
    auto r = run("melt", {path, "-consumer", "null", "real_time=-1", "terminate_on_pause=1"});
    // The error text is handed out on success too, so a test can look for complaints in a run that
    // played.
    if (errors)
        *errors = QString::fromLocal8Bit(r.err);
    const bool played = r.finished && r.exitCode == 0;
    if (!played)
        qWarning().noquote() << "melt did not play" << path << (r.finished ? "exit code" : "(killed)")
                             << r.exitCode << QString::fromLocal8Bit(r.err.right(2000));
    return played;
}

QString makePipe(const QString& path)
{
    // mkfifo() fails on an existing path, so a leftover is removed first.
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

// Opens the pipe for writing after a delay and closes it at once, which releases a reader blocked
// in its open and gives it end of file.
PipeOpener::PipeOpener(const QString& pipe, int delayMs)
    : m_thread([pipe, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // Without a reader a non-blocking open fails; try for two seconds.
        for (int tries = 0; tries < 40; ++tries) {
            // A blocking open would wait for a reader without end, and the destructor would then
            // hang in join().
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    })
{
}

PipeOpener::~PipeOpener()
{
    // Takes up to the delay plus the two seconds of tries when no reader comes.
    m_thread.join();
}

// Builds a playlist of count entries, each one frame long: entry i runs from frame i to frame i.
// The length given to the producers is count, so the last entry, count - 1, still lies inside. The
// entries share one producer or have one each.
QString manyEntriesXml(int count, bool ownProducers)
{
    const QString producer = QStringLiteral("<producer id=\"colour%1\"><property name=\"mlt_service\">color</property>"
                                            "<property name=\"resource\">#ff336699</property>"
                                            "<property name=\"length\">%2</property></producer>");
    QString xml = QStringLiteral("<mlt >");
    if (ownProducers) {
        for (int i = 0; i < count; ++i)
            xml += producer.arg(i).arg(count);
    } else {
        // The empty argument leaves the id as "colour", which is what the entries below name when
        // they share it.
        xml += producer.arg(QString()).arg(count);
    }
    xml += QStringLiteral("<playlist id=\"many\">");
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<entry producer=\"colour%1\" in=\"%2\" out=\"%2\"/>")
                   .arg(ownProducers ? QString::number(i) : QString())
                   .arg(i);
    return xml + QStringLiteral("</playlist></mlt>");
}

// Builds a small document that names the file in a different way for each kind: as a filter
// property, as an attribute, with the name in capitals, through a nested filter or as the media
// itself. A check of clip XML can so be tried on every form.
QString hostileClipXml(const QString& kind, const QString& file)
{
    const QString color = "<property name=\"resource\">red</property><property name=\"mlt_service\">color</property>"
                          "<property name=\"length\">5</property>";
    QString inner;
    if (kind == "metadata")
        inner = "<filter><property name=\"mlt_service\">avfilter.metadata</property><property name=\"av.mode\">"
                "print</property><property name=\"av.file\">%1</property></filter>";
    else if (kind == "attributes")
        inner = "<filter mlt_service=\"avfilter.metadata\" av.mode=\"print\" av.file=\"%1\"/>";
    else if (kind == "analysis")
        inner = "<filter><property name=\"mlt_service\">vidstab</property><property name=\"filename\">%1</property>"
                "</filter>";
    else if (kind == "analysis attributes")
        inner = "<filter mlt_service=\"vidstab\" filename=\"%1\"/>";
    else if (kind == "analysis in capitals")
        inner = "<filter><property name=\"mlt_service\">vidstab</property><property name=\"FILENAME\">%1</property>"
                "</filter>";
    else if (kind == "mask")
        inner = "<filter><property name=\"mlt_service\">mask_start</property><property name=\"filter\">"
                "avfilter.metadata</property><property name=\"filter.av.mode\">print</property>"
                "<property name=\"filter.av.file\">%1</property></filter>";
    // The path is escaped, so one with an ampersand or a quote still gives well-formed XML.
    QString producer = "<producer id=\"p\">" + color + inner.arg(file.toHtmlEscaped()) + "</producer>";
    // Here the file is the resource of the producer, so the colour clip is replaced altogether.
    if (kind == "media")
        producer = QString("<producer id=\"p\"><property name=\"resource\">%1</property><property name=\"mlt_service\">"
                           "avformat</property></producer>").arg(file.toHtmlEscaped());
    // Frames 0 to 4 are the five frames of the colour producer's length.
    return "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\">" + producer
           + "<playlist id=\"pl\"><entry producer=\"p\" in=\"0\" out=\"4\"/></playlist></mlt>";
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList meltFrames(const QString& path, const QString& folder)
{
    QDir().mkpath(folder);
    const auto r = run("melt", {path, "-consumer", QString("avformat:%1/frame%05d.png").arg(folder), "real_time=0"},
                       300000);
    if (!r.finished || r.exitCode != 0)
        return {};
    QStringList frames;
    // The numbers are padded to five digits, so sorting by name gives the order of the frames.
    // Older frame files in the folder would be listed too, so it should start empty.
    for (const QString& name : QDir(folder).entryList({"frame*.png"}, QDir::Files, QDir::Name))
        frames << QDir(folder).filePath(name);
    return frames;
}

double meanGrey(const QString& path)
{
    const QImage image(path);
    // Grey values lie between 0 and 255, so -1 can't be mistaken for a measured mean.
    if (image.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return sum / (image.width() * image.height());
}

QList<double> meltMeanGreys(const QString& path, const QList<int>& positions)
{
    QTemporaryDir dir;
    const auto r = run("melt", {path, "-consumer", "avformat:" + dir.filePath("f%05d.png"), "vcodec=png", "width=64",
                                "height=36", "real_time=0"}, 300000);
    if (!r.finished || r.exitCode != 0)
        return {};
    QList<double> greys;
    // The picture writer counts from 1.
    for (int position : positions) {
        // Position 0 is thus read from f00001.png. A position without a picture drops the whole
        // list, so a filled result always matches the positions one to one.
        const double grey = meanGrey(dir.filePath(QString::asprintf("f%05d.png", position + 1)));
        if (grey < 0)
            return {};
        greys << grey;
    }
    return greys;
}

int meltFrameCount(const QString& path)
{
    // One checksum line per frame of tiny pictures: cheap to render and to count.
    const QString list = QDir::temp().filePath(QStringLiteral("frames-%1.txt").arg(QCoreApplication::applicationPid()));
    const auto r = run("melt", {path, "-consumer", "avformat:" + list, "f=framecrc", "vcodec=rawvideo", "an=1",
                                "width=64", "height=36", "real_time=0"}, 300000);
    const QByteArray text = readFile(list);
    // The list is removed before the result is judged, so a failed run leaves no file behind
    // either.
    QFile::remove(list);
    if (!r.finished || r.exitCode != 0)
        return -1;
    int frames = 0;
    // Header lines start with '#' and the last split item is empty; what remains is one line per
    // frame, each adding 1.
    for (const QByteArray& line : text.split('\n'))
        frames += !line.isEmpty() && !line.startsWith('#');
    return frames;
}

QString xmlProperty(const QDomElement& element, const QString& name)
{
    // Only direct children are searched, and the first match wins. A missing property and an empty
    // one look alike.
    for (QDomElement p = element.firstChildElement("property"); !p.isNull(); p = p.nextSiblingElement("property"))
        if (p.attribute("name") == name)
            return p.text();
    return QString();
}

namespace {

// Writes an element as indented text in a fixed order, so that documents which differ only in ids
// or in the order of attributes, properties and transitions give the same text. It calls itself
// for the children, and all levels share one table of ids.
QString normalizedElement(const QDomElement& element, QHash<QString, QString>& ids, int depth, bool keepMarks)
{
    // Ids are numbered as they are first met: "producer7" becomes "#0", the next new one "#1". A
    // reference to the same id gets the same number, so links between elements are still compared.
    auto canonical = [&ids](const QString& id) {
        if (!ids.contains(id))
            ids.insert(id, QString("#%1").arg(ids.size()));
        return ids.value(id);
    };
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    // The attributes of the root are left out, as they tell of the engine and the folder and not
    // of the content.
    for (int i = 0; i < map.count() && depth > 0; ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        // A transition is known by its tracks, not by where the engine listed it.
        if (element.tagName() == "transition" && attribute.name() == "id")
            continue;
        const bool reference = attribute.name() == "id" || attribute.name() == "producer";
        attributes << attribute.name() + "=" + (reference ? canonical(attribute.value()) : attribute.value());
    }
    // Qt doesn't keep attributes in document order, so without sorting equal elements could give
    // different text.
    attributes.sort();
    QStringList properties;
    QStringList children;
    QMultiMap<QString, QString> transitions;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == "property") {
            const QString name = child.attribute("name");
            // The engine marks what its XML loader made; a clip rebuilt from text is still the same clip.
            const bool loaderMark = !keepMarks && name == "xml" && child.text() == "was here";
            // Names that begin with an underscore are the engine's private data and no part of the
            // project.
            if (!name.startsWith('_') && !loaderMark)
                properties << name + "=" + child.text();
        } else if (child.tagName() == "transition") {
            // The track number is padded to four places, so that track 10 sorts after track 2
            // although the keys are compared as text.
            const QString key = QString("%1 %2").arg(xmlProperty(child, "b_track").toInt(), 4).arg(xmlProperty(child, "mlt_service"));
            transitions.insert(key, normalizedElement(child, ids, depth + 1, keepMarks));
        } else {
            children << normalizedElement(child, ids, depth + 1, keepMarks);
        }
    }
    // Transitions go after the other children, sorted by track and then by service, wherever they
    // stood in the document.
    children << transitions.values();
    properties.sort();
    const QString indent(depth * 2, ' ');
    QString text = indent + "<" + element.tagName() + " " + attributes.join(' ') + ">\n";
    for (const QString& property : qAsConst(properties))
        text += indent + "  " + property + "\n";
    return text + children.join(QString());
}

} // namespace

// Text that can't be parsed gives an empty string, so two broken documents would compare equal; a
// test should check that the result isn't empty.
QString normalizedMltXml(const QString& xml, bool keepLoaderMarks)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return QString();
    QHash<QString, QString> ids;
    return normalizedElement(doc.documentElement(), ids, 0, keepLoaderMarks);
}

// Needs the main window. It makes two clips, puts them in the bin and on the first video track,
// overlaps them with a transition and saves. An empty string means that one of these steps failed.
QString makeTimelineProject(const QString& folder)
{
    const QStringList clips = {makeVideo(QDir(folder).filePath("first.mp4")),
                               makeVideo(QDir(folder).filePath("second.mp4"))};
    if (clips.contains(QString()))
        return QString();
    MultitrackModel& timeline = *window().multitrackModel();
    timeline.addVideoTrack();
    timeline.addAudioTrack();
    if (!timeline.tractor())
        return QString();
    window().openCut(new Mlt::Producer(*timeline.tractor()));
    for (const QString& clip : clips) {
        Mlt::Producer opened(mlt().profile(), clip.toUtf8().constData());
        if (!opened.is_valid())
            return QString();
        // The producer returned here belongs to this function and is freed at the end of each
        // pass, after the bin and the timeline have been given the clip.
        std::unique_ptr<Mlt::Producer> producer(mlt().setupNewProducer(&opened));
        window().undoStack()->push(new Playlist::AppendCommand(bin(), mlt().XML(producer.get())));
        timeline.appendClip(0, *producer, false);
    }
    // The second clip moves back over the first one's last 20 frames.
    if (timeline.addTransition(0, 1, 30, false, false) < 0)
        return QString();
    QCoreApplication::processEvents();
    const QString project = QDir(folder).filePath("two clips.mlt");
    // The path is returned only when the save succeeded.
    return window().onProjectSaved(project, true) ? project : QString();
}

QStringList binRows(PlaylistModel& model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        // clip_info() hands over an object that the caller has to free.
        QScopedPointer<Mlt::ClipInfo> info(model.playlist()->clip_info(row));
        // A row reads like "clip.mp4 0-49", where both numbers are frames that belong to the clip.
        list << QString("%1 %2-%3").arg(QFileInfo(model.resourceOfRow(row)).fileName()).arg(info->frame_in)
                    .arg(info->frame_out);
    }
    return list;
}

// An empty result means the clip was accepted, and then both documents are filled for comparing;
// otherwise it is the reason. A refusal without a reason still gives "refused", so it can't pass
// for success.
QString checkAsForeign(const QString& xml, QDomDocument& before, QDomDocument& after)
{
    QString why;
    const QString checked = ForeignClipXml::checked(xml, &why);
    if (checked.isEmpty())
        return why.isEmpty() ? QStringLiteral("refused") : why;
    if (!before.setContent(xml) || !after.setContent(checked))
        return QStringLiteral("not XML");
    return QString();
}

QString firstDifference(const QString& actual, const QString& expected)
{
    if (actual == expected)
        return QString();
    const QStringList a = actual.split('\n');
    const QStringList b = expected.split('\n');
    // Stops at the first line that differs or at the end of the shorter text; value() then shows
    // "(end)" for the side that ran out.
    int i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    // Up to four equal lines before the difference are shown to place it.
    const int from = qMax(0, i - 4);
    QString actualLine = a.value(i, "(end)");
    QString expectedLine = b.value(i, "(end)");
    // A long line, as the engine writes its XML, is shown from a little before where it parts.
    int at = 0;
    while (at < actualLine.size() && at < expectedLine.size() && actualLine.at(at) == expectedLine.at(at))
        ++at;
    // If the lines part at character 1000, both are shown from 800 for 500 characters. The same
    // start for both keeps them aligned.
    if (at > 200) {
        actualLine = "..." + actualLine.mid(at - 200, 500);
        expectedLine = "..." + expectedLine.mid(at - 200, 500);
    }
    return QString("after:\n%1\nactual:   %2\nexpected: %3").arg(a.mid(from, i - from).join('\n'), actualLine, expectedLine);
}

void putProgramOnPath(const QString& folder, const QString& program, const QByteArray& script)
{
    const QString path = QDir(folder).filePath(program);
    writeFile(path, "#!/bin/sh\n" + script + "\n");
    // The file must exist before its permissions can be set, and without the execute bit the shell
    // script couldn't be started by name.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder goes to the front, so the script is found before an installed program of that
    // name. The change lasts for the rest of the process and is inherited by its children.
    qputenv("PATH", QDir(folder).absolutePath().toLocal8Bit() + ':' + qgetenv("PATH"));
}

// Makes a folder of links to just the named modules and points the engine at it, to show how
// things go when others are missing. The engine reads the variable when it starts, so this has to
// be called before that, or before a child is started.
QString useEngineModules(const QStringList& modules)
{
    const QString source = QStringLiteral(QOVRA_MLT_MODULE_DIR);
    const QString folder = QDir::temp().filePath(QString("mlt-modules-%1-%2").arg(QCoreApplication::applicationPid()).arg(modules.join('-')));
    // A folder left by an earlier process with the same id would make link() fail on names that
    // are there already.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString& module : modules) {
        const QString name = QString("libmlt%1.so").arg(module);
        if (!QFile::link(QDir(source).filePath(name), QDir(folder).filePath(name)))
            return QString();
    }
    qputenv("MLT_REPOSITORY", folder.toUtf8());
    return folder;
}

QString programPath()
{
    return QString::fromUtf8(QOVRA_BINARY);
}

QString sourceDir()
{
    return QString::fromUtf8(QOVRA_SOURCE_DIR);
}

// Keeps the logger's messages in memory. Code may log from any thread while the test reads, so
// both sides take the mutex, and readers get a copy of the list.
class LogRecorder::Appender : public AbstractAppender
{
public:
    QStringList messages() const
    {
        QMutexLocker locker(&m_mutex);
        return m_messages;
    }

protected:
    void append(const QDateTime&, Logger::LogLevel, const char*, int, const char*, const QString&,
                const QString& message) override
    {
        QMutexLocker locker(&m_mutex);
        m_messages << message.trimmed();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_messages;
};

LogRecorder::LogRecorder()
    : m_appender(new Appender)
{
    // Trace is the lowest level, so messages of all levels are recorded.
    m_appender->setDetailsLevel(Logger::Trace);
    cuteLoggerInstance()->registerAppender(m_appender);
}

LogRecorder::~LogRecorder()
{
    // The logger must let go of the appender before it is deleted, or the next message would go to
    // a freed object.
    cuteLoggerInstance()->removeAppender(m_appender);
    delete m_appender;
}

QStringList LogRecorder::messages() const
{
    return m_appender->messages();
}

bool LogRecorder::contains(const QString& text) const
{
    for (const QString& message : messages()) {
        if (message.contains(text))
            return true;
    }
    return false;
}

namespace {

// Qt's message handler is a plain function without an object, so its state has to be global. There
// is one slot for the previous handler, so only one WarningRecorder may exist at a time.
QStringList g_warnings;
QMutex g_warningsMutex;
QtMessageHandler g_previousHandler = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker locker(&g_warningsMutex);
        g_warnings << message;
    }
    // The lock is already released here, so a previous handler that itself warns can't block on
    // it. Passing the message on keeps the test's usual output.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

WarningRecorder::WarningRecorder()
{
    // Emptied before the handler goes in, so a recorder starts without the warnings of an earlier
    // one.
    clear();
    g_previousHandler = qInstallMessageHandler(recordWarning);
}

WarningRecorder::~WarningRecorder()
{
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

QStringList WarningRecorder::warnings() const
{
    QMutexLocker locker(&g_warningsMutex);
    return g_warnings;
}

void WarningRecorder::clear()
{
    QMutexLocker locker(&g_warningsMutex);
    g_warnings.clear();
}

// Kept for a look by hand only when asked: a test run leaves nothing in the build folder.
void keepScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("QOVRA_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QImage screenshot(QWidget* widget, const QString& name)
{
    // The one fixed format lets tests compare pixels without minding what the platform paints in.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keepScreenshot(image, name);
    return image;
}

int colourCount(const QImage& image)
{
    // Reading a scan line as QRgb values needs 32 bits a pixel, which the conversion makes sure
    // of.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    // Every second pixel of every second line is looked at: 76800 of the 307200 in a 640 by 480
    // picture. Colours that appear only in between are missed, so this is a measure of variety and
    // not an exact count.
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(line[x]);
    }
    return colours.size();
}

// Builds a folder tree under root that looks like the system's cgroup files, with this process's
// own group in the same place, so that code which reads memory limits can be given chosen numbers.
void layOutMemoryCgroup(const QString& root, const QByteArray& max, const QByteArray& current)
{
    // The line "0::/user.slice/a" gives "/user.slice/a", and the files go to root/user.slice/a.
    // Without such a line they go to root itself.
    QString own = QStringLiteral("/");
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/cgroup")).split('\n'))
        if (line.startsWith("0::"))
            own = QString::fromUtf8(line.mid(3));
    const QDir folder(QDir(root).filePath(own.mid(1)));
    QDir().mkpath(folder.path());
    writeFile(QDir(root).filePath(QStringLiteral("cgroup.controllers")), "memory\n");
    writeFile(folder.filePath(QStringLiteral("memory.max")), max + '\n');
    writeFile(folder.filePath(QStringLiteral("memory.current")), current + '\n');
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // These checks return from this function only: the test is marked as failed, but the caller
    // goes on with its next line.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

ModalAnswers::ModalAnswers(QList<QMessageBox::StandardButton> answers, std::function<void(QDialog*)> otherDialog)
    : m_answers(answers)
    , m_otherDialog(otherDialog)
{
    // A modal dialog blocks its caller but runs an event loop of its own, in which this timer
    // still fires. The object must therefore exist before the dialog opens.
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
    m_timer.start(20);
}

void ModalAnswers::poll()
{
    auto dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // An answered dialog may still be the active one at the next tick; the mark keeps it from
    // using up a second answer.
    if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
        return;
    // Marked before answering, since the answer can run an event loop in which poll() is called
    // again.
    dialog->setProperty("answered", true);
    if (auto box = qobject_cast<QMessageBox*>(dialog)) {
        texts << box->text();
        icons << box->icon();
        // An answer is used up even when the box has no such button; the box then counts as
        // unexpected below.
        QAbstractButton* button = m_answers.isEmpty() ? nullptr : box->button(m_answers.takeFirst());
        if (button) {
            button->click();
            return;
        }
    } else if (m_otherDialog) {
        ++otherDialogs;
        m_otherDialog(dialog);
        return;
    }
    // Boxes without a fitting answer, and other dialogs without a handler, are counted and
    // rejected, so a test fails on the count instead of hanging.
    ++unexpected;
    dialog->done(QDialog::Rejected);
}

}

namespace TestSupport {

void openInWindow(MainWindow& window, const QString& path)
{
    Mlt::Controller::singleton().stop();
    window.open(path);
}

bool pressWindowKey(int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // A key event starts out accepted. Ignored first, it comes back accepted only if something
    // really handled it.
    press.ignore();
    QCoreApplication::sendEvent(&MainWindow::singleton(), &press);
    return press.isAccepted();
}

void appendToBin(MainWindow& window, const QString& media, int in, int out)
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Producer clip(mlt.profile(), media.toUtf8().constData());
    // The range is set before the clip is turned into XML, so that the bin entry carries it.
    clip.set_in_and_out(in, out);
    window.undoStack()->push(new Playlist::AppendCommand(*window.playlistModel(), mlt.XML(&clip)));
}

void closeWindowProject(MainWindow& window)
{
    // The mark goes first, so the close finds no unsaved changes.
    window.setWindowModified(false);
    window.on_actionClose_triggered();
}

// Sends the key straight to the given widget, whether or not it has the focus. The event starts
// ignored, as in pressWindowKey(), so true means it was handled.
bool sendKeyAsHandedOn(QWidget* window, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    press.ignore();
    QCoreApplication::sendEvent(window, &press);
    return press.isAccepted();
}

bool showWindow()
{
    window().show();
    // Waits for the window to be really on screen, as painting and focus can't be tested before;
    // false if that doesn't happen in time.
    return QTest::qWaitForWindowExposed(&window());
}

QString showWindowWithClip(const QString& folder)
{
    const QString clip = makeVideo(QDir(folder).filePath("media/clip.mp4"), 2.0, "176x144");
    // An empty result means that either the clip or the window failed; the window is shown in both
    // cases.
    return showWindow() ? clip : QString();
}

void endWindowTest()
{
    Mlt::Controller::singleton().stop();
    Mlt::Controller::singleton().close();
    // Waits without a limit for the tasks of the global pool, so that none of them runs on into
    // the next test or the shutdown.
    QThreadPool::globalInstance()->waitForDone();
}

ProducersOpened::ProducersOpened(MainWindow& window)
{
    // The connection has no receiver object that would end it, so the destructor must, or a later
    // signal would count into a freed object.
    m_connection = QObject::connect(&window, &MainWindow::producerOpened, [this] {
        Mlt::Producer* current = Mlt::Controller::singleton().producer();
        // A producer whose resource is "_hide" isn't counted; having no producer at all is.
        if (!current || qstrcmp(current->get("resource"), "_hide"))
            ++m_count;
    });
}

ProducersOpened::~ProducersOpened()
{
    QObject::disconnect(m_connection);
}

void newTimeline(int videoTracks, int audioTracks)
{
    MultitrackModel& model = *window().timelineDock()->model();
    QUndoStack& stack = *window().undoStack();
    if (model.tractor())
        model.close();
    // The commands on the stack belong to the closed timeline and would act on tracks that are
    // gone.
    stack.clear();
    for (int i = 0; i < videoTracks; ++i)
        model.addVideoTrack();
    for (int i = 0; i < audioTracks; ++i)
        model.addAudioTrack();
    // A closed project leaves the player empty; the dock's edits then open
    // the new timeline in it, as here.
    if (model.tractor() && !mlt().isMultitrack())
        window().openCut(new Mlt::Producer(*model.tractor()), false);
    // Cleared again, so that the test starts with nothing to undo from the setup.
    stack.clear();
}

// Lists the clips of a track as start+duration and skips the gaps: 50 frames, a gap of 10 and 30
// more frames give "0+50 60+30". An empty track gives an empty string.
QString clipsOf(MultitrackModel& model, int track)
{
    QStringList parts;
    const QModelIndex parent = model.index(track);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (!index.data(MultitrackModel::IsBlankRole).toBool())
            parts << QStringLiteral("%1+%2")
                         .arg(index.data(MultitrackModel::StartRole).toInt())
                         .arg(index.data(MultitrackModel::DurationRole).toInt());
    }
    return parts.join(' ');
}

} // namespace TestSupport

// Makes a handler that fits ModalAnswers: it types the path into a file dialog and accepts it, and
// simply accepts any other dialog.
std::function<void(QDialog*)> TestSupport::saveAs(const QString& path)
{
    return [path](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // The field is found by the name it has in Qt's own file dialog, so the dialog mustn't
            // be the native one of the platform.
            files->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            // accept() isn't public in QFileDialog, so it is called by name. Queued, it runs only
            // after this handler has returned.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else {
            dialog->accept();
        }
    };
}
