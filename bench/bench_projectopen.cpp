// Opens a project of many clips (5000 unless given) through the main window, as File >
// Open does, and prints against melt loading the same file in the same run:
//  - the load time (ratio against melt's);
//  - the longest gap between two paints of the window during the load and in the two
//    seconds after it, when the progress dialog showed, and its bar each second;
//  - the peak resident memory with the project open (ratio against melt's peak), and
//    the resident memory at the steps of the start-up and the open;
//  - the peak after the project has played for 20 s, against melt playing it as long.
// Run under xvfb-run with SDL_AUDIODRIVER=dummy:
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bench/bench_projectopen [clips]
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "benchapplication.h"
#include "dialogs/longuitask.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

namespace {

long statusKb(const QString& file, const char* name)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

QString writeProject(const QString& path, const QStringList& media, int clips)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\">\n"
                     "  <profile width=\"320\" height=\"240\" progressive=\"1\" sample_aspect_num=\"1\" "
                     "sample_aspect_den=\"1\" display_aspect_num=\"4\" display_aspect_den=\"3\" frame_rate_num=\"25\" "
                     "frame_rate_den=\"1\" colorspace=\"601\"/>\n";
    QByteArray entries;
    for (int i = 0; i < clips; ++i) {
        xml += QString("  <producer id=\"producer%1\" in=\"0\" out=\"24\">\n"
                       "    <property name=\"resource\">%2</property>\n"
                       "    <property name=\"mlt_service\">avformat</property>\n"
                       "  </producer>\n")
                   .arg(i)
                   .arg(media.at(i % media.size()))
                   .toUtf8();
        entries += QString("    <entry producer=\"producer%1\" in=\"0\" out=\"24\"/>\n").arg(i).toUtf8();
    }
    xml += "  <playlist id=\"playlist0\">\n" + entries + "  </playlist>\n"
           "  <tractor id=\"tractor0\">\n    <track producer=\"playlist0\"/>\n  </tractor>\n</mlt>\n";
    TestSupport::writeFile(path, xml);
    return path;
}

struct MeltFigures {
    double seconds = 0.0;
    long peakKb = 0;
};

// melt run on the project to `consumer`, stopped after `seconds` when it has not ended by then
// (0: waits for its end): its run time and peak resident memory.
MeltFigures runMelt(const QString& project, const char* consumer, int seconds = 0)
{
    MeltFigures figures;
    const QByteArray file = project.toLocal8Bit();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        TestSupport::useEngineDefaultsInChild();
        execlp("melt", "melt", "-quiet", file.constData(), "-consumer", consumer, static_cast<char*>(nullptr));
        _exit(127);
    }
    const QString status = QString("/proc/%1/status").arg(pid);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        figures.peakKb = qMax(figures.peakKb, statusKb(status, "VmHWM:"));
        if (seconds > 0 && timer.elapsed() >= seconds * 1000) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            break;
        }
        QThread::msleep(20);
    }
    figures.seconds = timer.elapsed() / 1000.0;
    return figures;
}

// Counts the window's paints and keeps the longest gap between two of them.
class PaintWatch : public QObject
{
public:
    qint64 longestGap = 0;
    qint64 longestGapEnd = 0;
    qint64 dialogShownAt = -1;
    QElapsedTimer clock;
    qint64 lastPaint = -1;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && clock.isValid()) {
            const qint64 now = clock.elapsed();
            if (lastPaint >= 0 && now - lastPaint > longestGap) {
                longestGap = now - lastPaint;
                longestGapEnd = now;
            }
            lastPaint = now;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Resident memory now and at its peak, at a step of the start-up and the open.
void printMemoryStep(const char* step)
{
    std::printf("memory %-22s %5ld MB, peak %5ld MB\n", step, statusKb("/proc/self/status", "VmRSS:") / 1024,
                statusKb("/proc/self/status", "VmHWM:") / 1024);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int clips = argc > 1 ? qMax(10, atoi(argv[1])) : 5000;
    BenchApplication bench(argv[0]);
    Application& app = bench.app;
    QTemporaryDir& dir = bench.dir;
    printMemoryStep("application made");

    QStringList media;
    for (int i = 0; i < 10; ++i)
        media << TestSupport::makeVideo(dir.filePath(QString("clip%1.mp4").arg(i)), 1.0);
    const QString project = writeProject(dir.filePath("big.mlt"), media, clips);
    std::printf("%d clips\n", clips);
    std::fflush(stdout);
    // Its XML consumer renders no frame.
    const MeltFigures melt = runMelt(project, "xml:/dev/null");

    MainWindow& window = MainWindow::singleton();
    printMemoryStep("window made");
    app.mainWindow = &window;
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    printMemoryStep("window shown");

    PaintWatch watch;
    window.installEventFilter(&watch);
    QList<QPair<int, int>> barValues;
    // A clock that wants a repaint every 20 ms, as a playing animation would.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        window.update();
        LongUiTask* task = LongUiTask::current();
        if (watch.dialogShownAt < 0 && task && task->isVisible())
            watch.dialogShownAt = watch.clock.elapsed();
        // The bar once a second while it shows: second, then value (-1: a busy bar).
        const int second = int(watch.clock.elapsed() / 1000);
        if (task && task->isVisible() && (barValues.isEmpty() || barValues.last().first < second))
            barValues << qMakePair(second, task->maximum() > 0 ? task->value() : -1);
    });
    ticker.start(20);
    watch.clock.start();
    window.open(project);
    const double seconds = watch.clock.elapsed() / 1000.0;
    // The wait from the last paint to the end of the open counts too.
    if (watch.clock.elapsed() - watch.lastPaint > watch.longestGap) {
        watch.longestGap = watch.clock.elapsed() - watch.lastPaint;
        watch.longestGapEnd = watch.clock.elapsed();
    }
    const qint64 loadGap = watch.longestGap;
    const qint64 loadGapEnd = watch.longestGapEnd;
    printMemoryStep("project loaded");
    // The panels and the timeline fill in after the open: paints keep being asked for.
    watch.longestGap = 0;
    while (settle.elapsed() < 1500 + seconds * 1000 + 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ticker.stop();
    watch.clock.invalidate();
    printMemoryStep("first frames shown");
    const long ourPeakKb = statusKb("/proc/self/status", "VmHWM:");
    Mlt::Producer* producer = Mlt::Controller::singleton().producer();

    std::printf("loaded %s of %d frames\n", producer && producer->is_valid() ? "a project" : "nothing",
                producer ? producer->get_length() : 0);
    std::printf("load time %.2f s, melt %.2f s: ratio %.2f\n", seconds, melt.seconds,
                melt.seconds > 0 ? seconds / melt.seconds : 0.0);
    std::printf("longest gap between paints during the load %lld ms (ending at %lld ms); progress shown after %lld ms\n",
                loadGap, loadGapEnd, watch.dialogShownAt);
    QStringList bar;
    for (const auto& value : qAsConst(barValues))
        bar << QString("%1s:%2").arg(value.first).arg(value.second);
    std::printf("progress bar each second: %s\n", qPrintable(bar.join(' ')));
    std::printf("longest gap between paints in the 2 s after the open %lld ms (ending at %lld ms)\n", watch.longestGap,
                watch.longestGapEnd);
    std::printf("peak RSS %ld MB, melt %ld MB: ratio %.2f\n", ourPeakKb / 1024, melt.peakKb / 1024,
                melt.peakKb ? double(ourPeakKb) / melt.peakKb : 0.0);
    std::fflush(stdout);

    // The open plays the project: the clips it passes open their decoders. Both programs
    // play it from the start for the same time.
    const int playing = 20;
    while (settle.elapsed() < 1500 + seconds * 1000 + playing * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const long playingPeakKb = statusKb("/proc/self/status", "VmHWM:");
    Mlt::Controller::singleton().stop();
    const long meltPlayingKb = runMelt(project, "sdl2", playing + int(std::lround(melt.seconds))).peakKb;
    std::printf("peak RSS after %d s of playing %ld MB, melt playing it %ld MB: ratio %.2f\n", playing,
                playingPeakKb / 1024, meltPlayingKb / 1024, meltPlayingKb ? double(playingPeakKb) / meltPlayingKb : 0.0);
    std::fflush(stdout);
    std::_Exit(0);
}
