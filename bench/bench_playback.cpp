// Plays clips of 1080p25, 1080p50 and 720p60 for 10 s each in the video widget and
// prints, each against its reference from the same run:
//  - frames painted: drawing passes that showed a new frame, against the clip's rate;
//  - process CPU time per frame, against melt playing the same file to its sdl2 consumer.
// Run under xvfb-run with SDL_AUDIODRIVER=dummy:
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bench/bench_playback [seconds [case]] [-v] [--gpu] [--no-melt]
// "-v" adds the CPU time of each thread per frame.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framerenderer.h"
#include "glwidget.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

namespace {

struct Case {
    const char* name;
    const char* size;
    const char* rate;
};

double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// utime + stime of a child from /proc, in ms.
double childCpuMs(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / ticks;
}

// melt playing the clip in real time to its SDL2 window; CPU over `seconds` after a
// second of start-up.
double meltCpuMs(const QString& clip, int seconds)
{
    const QByteArray file = clip.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        TestSupport::useEngineDefaultsInChild();
        execlp("melt", "melt", "-quiet", file.constData(), "-consumer", "sdl2", "window_width=1280",
               "window_height=720", "terminate_on_pause=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    QThread::msleep(1000);
    const double start = childCpuMs(pid);
    QThread::msleep(unsigned(seconds) * 1000);
    const double cpu = childCpuMs(pid) - start;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return cpu;
}

// CPU ms of each thread of this process, by thread name ("-v" prints them).
QMap<QString, double> threadCpuMs()
{
    QMap<QString, double> byName;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QString("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QString name = QString::fromLatin1(line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        QString key = name.startsWith("llvmpipe") ? QString("llvmpipe (all)") : name;
        if (tid.toInt() == getpid())
            key = "GUI thread";
        byName[key] += (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / ticks;
    }
    return byName;
}

struct Result {
    int shown = 0;
    int painted = 0;
    int passes = 0;
    double cpuMs = 0.0;
    double seconds = 0.0;
    double fps = 0.0;
    QMap<QString, double> threads;
};

Result play(QApplication& app, Mlt::GLWidget* widget, const QString& clip, int seconds)
{
    widget->profile().set_explicit(false);
    Result result;
    if (widget->open(clip, clip) != 0 || widget->setProducer(widget->producer()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(clip));
        return result;
    }
    int lastPainted = -1;
    auto shown = QObject::connect(widget, &Mlt::GLWidget::frameDisplayed, [&](const SharedFrame&) { ++result.shown; });
    // The widget draws the renderer's latest upload: a pass shows a new frame when that changed.
    auto painted = QObject::connect(widget->quickWindow(), &QQuickWindow::afterRendering, widget, [&] {
        ++result.passes;
        const int position = widget->frameRenderer()->getDisplayFrame().get_position();
        if (position != lastPainted) {
            lastPainted = position;
            ++result.painted;
        }
    }, Qt::DirectConnection);
    widget->seek(0);
    QElapsedTimer wall;
    double cpuStart = 0.0;
    QTimer::singleShot(1000, [&] {
        result = Result();
        cpuStart = processCpuMs();
        result.threads = threadCpuMs();
        wall.start();
        widget->play();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QApplication::quit);
    });
    app.exec();
    result.cpuMs = processCpuMs() - cpuStart;
    const QMap<QString, double> after = threadCpuMs();
    for (auto it = after.begin(); it != after.end(); ++it)
        result.threads[it.key()] = it.value() - result.threads.value(it.key());
    result.seconds = wall.elapsed() / 1000.0;
    result.fps = widget->profile().fps();
    widget->pause();
    QObject::disconnect(shown);
    QObject::disconnect(painted);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, atoi(argv[1])) : 10;
    QTemporaryDir dir;

    // "--gpu" plays with the engine's GPU processing; the setting is stored, so it is
    // switched back off at the end.
    const bool gpu = app.arguments().contains("--gpu");
    if (gpu)
        KadrionSettings::singleton().setPlayerGPU(true);
    auto widget = dynamic_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
    if (!widget) {
        std::fprintf(stderr, "the controller has no OpenGL video widget\n");
        return 1;
    }
    widget->resize(1280, 720);
    widget->show();
    while (!widget->frameRenderer())
        app.processEvents(QEventLoop::AllEvents, 50);

    const Case cases[] = {{"1080p25", "1920x1080", "25"}, {"1080p50", "1920x1080", "50"}, {"720p60", "1280x720", "60"}};
    // A second argument plays only the case of that name (e.g. 720p60).
    const QString only = argc > 2 && argv[2][0] != '-' ? QString(argv[2]) : QString();
    for (const Case& c : cases) {
        if (!only.isEmpty() && only != c.name)
            continue;
        const QString clip = TestSupport::makeVideo(dir.filePath(QString("%1.mp4").arg(c.name)), seconds + 3, c.size,
                                                    c.rate, true);
        const Result r = play(app, widget, clip, seconds);
        const double expected = r.seconds * r.fps;
        const double ourCpu = expected > 0 ? r.cpuMs / expected : 0.0;
        // "--no-melt" leaves out the reference, for a quicker look at the player alone.
        const double meltCpu = app.arguments().contains("--no-melt") ? 0.0 : meltCpuMs(clip, seconds) / (seconds * r.fps);
        std::printf("%-8s frames shown %4d, painted %4d of %4.0f expected: painted ratio %.3f (%d passes)\n", c.name,
                    r.shown, r.painted, expected, expected > 0 ? r.painted / expected : 0.0, r.passes);
        std::printf("%-8s CPU per frame %.1f ms, melt sdl2 %.1f ms: ratio %.2f\n", c.name, ourCpu, meltCpu,
                    meltCpu > 0 ? ourCpu / meltCpu : 0.0);
        if (app.arguments().contains("-v")) {
            for (auto it = r.threads.begin(); it != r.threads.end(); ++it)
                std::printf("    %-20s %7.1f ms per frame\n", qPrintable(it.key()), expected > 0 ? it.value() / expected : 0.0);
        }
        std::fflush(stdout);
    }
    std::printf("GPU processing: %s; threaded OpenGL upload: %s\n",
                widget->isGpuMode() ? "yes" : (gpu ? "asked, not supported" : "no"),
                QOpenGLContext::supportsThreadedOpenGL() ? "yes" : "no");
    Mlt::Controller::destroy();
    if (gpu)
        KadrionSettings::singleton().setPlayerGPU(false);
    return 0;
}
