// Times each scope's computation per 1080p25 frame against one memcpy of that frame,
// then plays the clip for 10 s in the video widget with every scope dock open and
// prints the frames shown against the frames expected.
// Run under X (or xvfb-run) with SDL_AUDIODRIVER=dummy if there is no sound card.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <Mlt.h>

#include "controllers/scopecontroller.h"
#include "docks/scopedock.h"
#include "framerenderer.h"
#include "glwidget.h"
#include "testsupport.h"
#include "widgets/scopes/scopewidget.h"

namespace {

const int kFrames = 40;

// The middle of the frames' times: on a shared machine a few frames take far longer.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double clockMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

double threadCpuMs()
{
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

// A scope's time per frame: wall time, and CPU time summed over every thread of the
// process (the counting passes spread a frame over the pool).
struct Cost {
    double wall;
    double cpu;
};

// One copy of a frame's picture, as the player would make it: out of a frame just
// decoded into a buffer of its own.
double memcpyMs(Mlt::Producer& producer)
{
    producer.seek(0);
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        SharedFrame frame = TestSupport::shownFrame(producer);
        const int size = mlt_image_format_size(frame.get_image_format(), frame.get_image_width(),
                                               frame.get_image_height(), nullptr);
        std::vector<uint8_t> target(static_cast<size_t>(size), 0);
        const uint8_t* source = frame.get_image(frame.get_image_format());
        const double start = threadCpuMs();
        std::memcpy(target.data(), source, static_cast<size_t>(size));
        times.push_back(threadCpuMs() - start);
    }
    return median(times);
}

// The scope's computation alone, on frames whose conversions the player's other
// scopes have already made (`convert`). The scope is hidden and was never sized, so
// its own refreshes stay idle and the computation is started here.
Cost scopeCost(ScopeWidget* scope, Mlt::Producer& producer, bool convert)
{
    producer.seek(0);
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < kFrames; ++i) {
        SharedFrame frame = TestSupport::shownFrame(producer);
        if (convert) {
            frame.get_image(mlt_image_yuv420p);
            frame.get_image(mlt_image_rgb);
        }
        scope->onNewFrame(frame);
        while (scope->isRefreshing())
            QThread::yieldCurrentThread();
        const double wall = clockMs(CLOCK_MONOTONIC);
        const double cpu = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        scope->refreshScope(QSize(400, 300), false);
        cpus.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        walls.push_back(clockMs(CLOCK_MONOTONIC) - wall);
    }
    QCoreApplication::processEvents();
    return {median(walls), median(cpus)};
}
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = 10;
    QTemporaryDir dir;
    std::printf("making %d s 1920x1080 25 fps clip with sound...\n", seconds + 2);
    const QString clip = TestSupport::makeMedia(
        dir.filePath("bench-1080p25.mkv"),
        {QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(seconds + 2),
         QString("sine=frequency=1000:duration=%1").arg(seconds + 2)},
        {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "pcm_s16le",
         "-ac", "2"});
    if (clip.isEmpty())
        return 1;

    auto widget = dynamic_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget());
    if (!widget) {
        std::fprintf(stderr, "the controller has no OpenGL video widget\n");
        return 1;
    }
    QMainWindow window;
    QMenu menu;
    auto controller = new ScopeController(&window, &menu);
    window.setCentralWidget(widget);
    window.resize(1900, 1000);
    window.show();
    while (!widget->frameRenderer())
        app.processEvents(QEventLoop::AllEvents, 50);

    Mlt::Producer producer(widget->profile(), clip.toUtf8().constData());
    {
        const double copy = memcpyMs(producer);
        std::printf("one memcpy of a %dx%d 4:2:2 frame: %.3f ms (CPU time, median of %d frames)\n",
                    widget->profile().width(), widget->profile().height(), copy, kFrames);
        std::printf("ms per frame and ratio to one memcpy; CPU is summed over all threads\n");
        std::printf("%-20s %8s %6s %8s %6s | %-28s\n", "", "wall", "", "CPU", "", "with the engine's conversions");
        std::printf("%-20s %8s %6s %8s %6s | %8s %6s %8s %6s\n", "scope", "ms", "ratio", "ms", "ratio", "wall", "ratio",
                    "CPU", "ratio");
        for (ScopeDock* dock : window.findChildren<ScopeDock*>()) {
            ScopeWidget* scope = dock->scope();
            const Cost own = scopeCost(scope, producer, true);
            const Cost converting = scopeCost(scope, producer, false);
            std::printf("%-20s %8.3f %6.2f %8.3f %6.2f | %8.3f %6.2f %8.3f %6.2f\n", qPrintable(scope->objectName()),
                        own.wall, own.wall / copy, own.cpu, own.cpu / copy, converting.wall, converting.wall / copy,
                        converting.cpu, converting.cpu / copy);
        }
    }

    for (ScopeDock* dock : window.findChildren<ScopeDock*>())
        dock->show();
    if (widget->open(clip, clip) != 0 || widget->setProducer(widget->producer()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(clip));
        return 1;
    }
    QObject::connect(widget, &Mlt::GLWidget::frameDisplayed, controller, &ScopeController::newFrame);
    // Frames shown, and the positions that playback passed through: a frame skipped
    // between the first and the last shown is one the player dropped.
    int shown = 0;
    int first = -1;
    int last = -1;
    QObject::connect(widget, &Mlt::GLWidget::frameDisplayed, [&](const SharedFrame& frame) {
        ++shown;
        if (first < 0)
            first = frame.get_position();
        last = frame.get_position();
    });
    widget->seek(0);
    QElapsedTimer wall;
    QTimer::singleShot(500, [&] {
        shown = 0;
        first = last = -1;
        wall.start();
        widget->play();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QApplication::quit);
    });
    app.exec();
    const double elapsed = wall.elapsed() / 1000.0;
    widget->pause();
    const int expected = int(elapsed * widget->profile().fps() + 0.5);
    std::printf("with %d scope docks open: frames shown %d of %d expected (%.1f%%)\n",
                int(window.findChildren<ScopeDock*>().size()), shown, expected,
                expected ? 100.0 * shown / expected : 0.0);
    const int played = last - first + 1;
    std::printf("    of the %d frames from the first shown (%d) to the last (%d), %d shown (%.1f%%)\n", played, first,
                last, shown, played > 0 ? 100.0 * shown / played : 0.0);
    window.takeCentralWidget();
    Mlt::Controller::destroy();
    return 0;
}
