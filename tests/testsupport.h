#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QString>
#include <QStringList>
#include <QByteArray>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QDomDocument>
#include <QImage>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <thread>
#include <sys/resource.h>
#include <time.h>

#include "sharedframe.h"

#include <QTest>

// Qt's waits for a state give up after five seconds; on a loaded machine a window
// can take longer than that to answer. The bound only matters when the state never comes.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), 30000)



class PlaylistModel;
class MultitrackModel;
class MainWindow;

namespace Mlt {
class Controller;
class Producer;
}

// Shared helpers for the tests: real media made with ffmpeg's lavfi sources,
// projects written by melt, and child processes run to completion.
namespace TestSupport {

// The program's one engine controller, main window and media bin.
Mlt::Controller& mlt();
MainWindow& window();
PlaylistModel& bin();

struct ProcessResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program and waits for it; a program that does not end in time is killed.
ProcessResult run(const QString& program, const QStringList& args, int timeoutMs = 120000);
// The same, started in the given working folder.
ProcessResult runIn(const QString& folder, const QString& program, const QStringList& args,
                    int timeoutMs = 120000);

// Waits, processing events, until the job queue holds no unfinished job; false when time ran out.
bool waitForJobs(int timeoutMs = 600000);

// A video (testsrc2, optionally with a sine tone) of the given length, size and rate.
QString makeVideo(const QString& path, double seconds = 2.0, const QString& size = "320x240",
                  const QString& rate = "25", bool withAudio = true);
// A solid colour clip, e.g. color "red" or "0x336699".
QString makeColorVideo(const QString& path, const QString& color, double seconds = 1.0,
                       const QString& size = "320x240", const QString& rate = "25");
// A sine tone.
QString makeAudio(const QString& path, double seconds = 2.0, int frequency = 440);
// A still image (one testsrc2 frame).
QString makeImage(const QString& path, const QString& size = "320x240");
// Any media from ffmpeg lavfi sources (one "-f lavfi -i" per source), e.g. a stereo
// aevalsrc expression or "pal100bars", with the given output options.
QString makeMedia(const QString& path, const QStringList& lavfiSources, const QStringList& outputArgs = {});
// The producer's next frame as the player shows it: its 4:2:2 image (or another
// format) at the profile's size and its audio as 16-bit samples at 48 kHz.
SharedFrame shownFrame(Mlt::Producer& producer, int channels = 2, mlt_image_format format = mlt_image_yuv422);
// The streams ffprobe lists for the file (its "streams" array).
QJsonArray ffprobeStreams(const QString& path);
// The first stream of that "codec_type" ("video", "audio") with its frames counted
// ("nb_read_frames"); empty when there is none.
QJsonObject ffprobeStream(const QString& path, const QString& type);
// True when the MP4 file's index (moov) comes before its media (mdat).
bool moovBeforeMdat(const QString& path);
// The checksum of every packet of every stream; the side data that ffmpeg hands out with a
// track's first packet (the spherical mapping) is left out. Empty when ffmpeg fails.
QString framemd5(const QString& path);
// Writes a project with melt: `melt <args> -consumer xml:<path>`.
QString meltProject(const QString& path, const QStringList& meltArgs);
// A project written by melt started in the folder, with paths (the target's
// too) relative to it as a user types them: melt's document root is that folder.
QString meltProjectIn(const QString& folder, const QString& target, const QStringList& meltArgs);

// The project's text with an avformat consumer element for target before its end, carrying
// the given attributes (e.g. `vcodec="mpeg4" real_time="-3"`): a document for an export job.
QString renderDocument(const QString& project, const QString& target, const QString& consumerAttributes = QString());

// Plays a project or clip to melt's null consumer until its end; true when melt exits 0.
bool meltPlays(const QString& path, QString* errors = nullptr);

// Writes an executable shell script named after a program into the folder and puts
// the folder first on PATH, so that the script runs in the program's place.
void putProgramOnPath(const QString& folder, const QString& program, const QByteArray& script);

// A named pipe (FIFO) that nobody writes to: opening it for reading blocks.
QString makePipe(const QString& path);

// Opens the pipe for writing after the delay and closes it again, so that code
// that waits in opening it for reading goes on: a test of code that would block ends.
class PipeOpener
{
public:
    PipeOpener(const QString& pipe, int delayMs);
    ~PipeOpener();

private:
    std::thread m_thread;
};

// Clip XML as another program may offer it: a red clip of five frames whose filter
// writes what it sees into the file ("metadata"), the same with the filter's options
// as attributes ("attributes"), or inside a mask ("mask"); a red clip whose
// stabiliser would write its analysis into the file ("analysis", its option as an
// attribute "analysis attributes" or in capitals "analysis in capitals"); or a clip
// whose media is the file ("media").
QString hostileClipXml(const QString& kind, const QString& file);
// Clip XML of a playlist of `count` one-frame entries of one colour, each entry's in point its place;
// with ownProducers each entry has a producer of its own.
QString manyEntriesXml(int count, bool ownProducers = false);

// The whole content of a file; null when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the file whole, making its folder; a failure fails the calling test.
void writeFile(const QString& path, const QByteArray& data);
// Lays out under root the memory cgroup (v2) of this process with that limit and use,
// as the program reads it when QOVRA_CGROUP_ROOT names root.
void layOutMemoryCgroup(const QString& root, const QByteArray& max, const QByteArray& current);

// Runs the action on the next modal dialog of type T once it shows, while the caller's
// modal loop runs; sets *seen then. Gives up after 10 s so no timer outlives the test.
template <class T, class F> void answerNext(F action, bool* seen = nullptr)
{
    auto* timer = new QTimer;
    auto* deadline = new QElapsedTimer;
    deadline->start();
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action, seen] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool shown = dialog && dialog->isVisible();
        if (!shown && deadline->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete deadline;
        if (!shown)
            return;
        if (seen)
            *seen = true;
        action(dialog);
    });
    timer->start(10);
}

// Keeps every address the program would open in the browser or a file manager,
// once set as the handler of their schemes (QDesktopServices::setUrlHandler).
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Keeps the messages the program logs (through the global logger) while it lives.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    QStringList messages() const;
    bool contains(const QString& text) const;

private:
    class Appender;
    Appender* m_appender;
};

// Keeps the warning and critical messages of Qt (QML's among them) while it lives,
// passing them on as well. One at a time.
class WarningRecorder
{
public:
    WarningRecorder();
    ~WarningRecorder();
    QStringList warnings() const;
    void clear();
};

// The longest stretch, while it lives, that the window's thread worked without
// turning its event loop: a timer ticks every 20 ms and each tick notes the
// thread's processor time since the last one. Processor time, not the clock, so
// that a loaded machine leaving the thread unscheduled does not count as work.
class EventLoopGaps
{
public:
    EventLoopGaps()
    {
        m_since = threadCpuMs();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = threadCpuMs();
            m_longest = qMax(m_longest, now - m_since);
            m_since = now;
        });
        m_tick.start(20);
    }
    qint64 longestMs() const { return qMax(m_longest, threadCpuMs() - m_since); }
    void restart()
    {
        m_longest = 0;
        m_since = threadCpuMs();
    }

private:
    static qint64 threadCpuMs()
    {
        timespec spent {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1000000;
    }
    QTimer m_tick;
    qint64 m_since = 0;
    qint64 m_longest = 0;
};

// The threads this process runs now.
int threadCount();
// A field of /proc/self/status ("VmRSS:", "Threads:"), as written there; empty when absent.
QByteArray statusField(const char* name);
// The process's peak resident memory in kB since the last reset; -1 when unknown.
qint64 peakMemory();
void resetPeakMemory();

// How far the process's resident memory has peaked since it was made. Pages of
// mapped files (library code the kernel dropped under load and reads back, a
// library loaded on first use) are not counted: what an answer holds is anonymous.
class MemoryGrowth
{
public:
    MemoryGrowth();
    qint64 kilobytes() const;
    QString describe() const;

private:
    qint64 m_residentKb;
    qint64 m_fileKb;
};

// The bytes the allocator has handed out and not had back, large mapped blocks included.
qint64 heapInUse();
// A PNG of one pixel whose header claims the given size: tiny on disk, a huge
// picture to whoever decodes it.
QString writeClaimingPng(const QString& path, int width, int height);
// Processes events for the given time: for benchmarks, which let the program work as a user waits.
void runEventsFor(int ms);

// In a child forked to run a reference program (melt): drops the settings this program
// made for its own engine, so the child runs with the engine's defaults.
void useEngineDefaultsInChild();

// Appends every warning the shared QML engine reports to the list from now on.
void collectQmlWarnings(QStringList* warnings);

// Renders a project or clip with melt into PNG files, one per frame, in the folder;
// the list holds them in frame order (empty when melt fails).
QStringList meltFrames(const QString& path, const QString& folder);

// The mean grey level of a picture file; -1 when it cannot be read.
double meanGrey(const QString& path);
// The mean grey levels of the frames at the given positions, rendered small by melt; empty when melt fails or a frame is missing.
QList<double> meltMeanGreys(const QString& path, const QList<int>& positions);

// How many video frames melt renders of a project or clip; -1 when melt fails.
int meltFrameCount(const QString& path);

// A project saved by the window: two clips of the folder in the media bin and one
// after the other on the timeline's video track, with a transition between them
// (and an audio track). The window is left with it open; empty on failure.
QString makeTimelineProject(const QString& folder);

// A new timeline of the given tracks in the window's timeline, open in the player,
// with nothing to undo.
void newTimeline(int videoTracks, int audioTracks = 0);
// The clips of a track as "start+length" of its entries that are not gaps.
QString clipsOf(MultitrackModel& model, int track);

// Each row of a media bin as "file in-out".
QStringList binRows(PlaylistModel& model);

// The text of the <property name="..."> child of an MLT XML element; null when absent.
QString xmlProperty(const QDomElement& element, const QString& name);

// An MLT XML document in a form that compares by content: ids renamed in the
// order they first appear (and the references to them), run-time properties
// (a leading underscore), the XML loader's "xml" mark and the root's attributes
// dropped, properties sorted, a tractor's transitions listed by their B track.
QString normalizedMltXml(const QString& xml, bool keepLoaderMarks = false);
// Where two texts part: the first differing line of each with a few lines before it; empty when equal.
QString firstDifference(const QString& actual, const QString& expected);
// The program's own clip XML through the check of clip XML from outside, both parsed;
// gives the refusal, empty when it came through.
QString checkAsForeign(const QString& xml, QDomDocument& before, QDomDocument& after);

// Makes the engine load only the named modules ("core", "xml", ...) from its module
// folder: links them into a fresh folder and points MLT_REPOSITORY at it. Call before
// the engine starts. Returns the folder, empty on failure.
QString useEngineModules(const QStringList& modules);
// Grabs the widget and returns the picture; saved as <name>.png in the folder
// QOVRA_SCREENSHOTS names, when it is set, for a look by hand.
QImage screenshot(QWidget* widget, const QString& name);
void keepScreenshot(const QImage& image, const QString& name);
// How many different colours a picture holds; a blank one has one or two.
int colourCount(const QImage& image);

// Lowers the file-size limit for the life of the object so writes beyond it fail,
// the way a full disk does; root ignores permissions but not this limit.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// Answers the modal dialogs that open while it lives, in order: message boxes with
// the given buttons, any other dialog with the handler. A dialog nobody expected is
// rejected and counted, so a wrong question never hangs the test.
// The window's File roads as a user takes them: open a file (the player stopped
// first), add a clip of a media file with its points to the media bin as one
// undo step, and close the project discarding its changes.
void openInWindow(MainWindow& window, const QString& path);
// A key pressed on the window as the player hands it on: not accepted yet. True when
// the window took it.
bool pressWindowKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void appendToBin(MainWindow& window, const QString& media, int in, int out);
void closeWindowProject(MainWindow& window);
// Sends a key press to the window as the player, the timeline and the media page hand
// on the keys they leave: not accepted yet. Whether the window took it.
bool sendKeyAsHandedOn(QWidget* window, int key, Qt::KeyboardModifiers modifiers);
// Shows the main window and waits until it is on the screen; false when it never is.
bool showWindow();
// Shows the window for a test and makes the test's short clip in `folder`/media;
// the clip's path, or empty when either fails.
QString showWindowWithClip(const QString& folder);
// Ends a window test: the engine stopped and closed, and the pool's tasks, which
// still read the test's media, done before it goes.
void endWindowTest();

// Counts the producers the window makes current, leaving out the blank picture it
// shows while a closing project gives the player back.
class ProducersOpened
{
public:
    explicit ProducersOpened(MainWindow& window);
    ~ProducersOpened();
    int count() const { return m_count; }

private:
    QMetaObject::Connection m_connection;
    int m_count = 0;
};

// Answers a save dialog with the path (queued: it may ask about an existing file next)
// and any other dialog with OK; for ModalAnswers.
std::function<void(QDialog*)> saveAs(const QString& path);

class ModalAnswers : public QObject
{
public:
    explicit ModalAnswers(QList<QMessageBox::StandardButton> answers,
                          std::function<void(QDialog*)> otherDialog = nullptr);

    QStringList texts;
    QList<QMessageBox::Icon> icons;
    int otherDialogs = 0;
    int unexpected = 0;

private:
    void poll();

    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    std::function<void(QDialog*)> m_otherDialog;
};

// The path of the program under test and of the source tree.
QString programPath();
QString sourceDir();

}

#endif
