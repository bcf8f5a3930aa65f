// Frame times of the timeline view with 2000 clips while it scrolls and zooms.
// Run under a display: xvfb-run -a build/bench/bench_timelineview
// The clips are colours; BENCH_MEDIA=file makes them clips of a media file,
// with pictures and sound levels; BENCH_IMAGE_WAVEFORM=1 turns the setting
// "timeline/framebufferWaveform" off, so waveforms paint into images (cheaper
// with a software renderer). BENCH_FRAMES=1 prints each zoom step and every frame over 16.7 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <Mlt.h>

#include "docks/timelinedock.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"

namespace {

const int kClips = 2000;
const int kTracks = 4;

// The GUI thread's own processor time: on a loaded machine it leaves out the
// waits for a processor, but also the waits for the renderer's threads.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Times {
    QVector<double> ms;
    QVector<double> cpu;
    void print(const char* what) const
    {
        printOne(what, ms);
        printOne("  cpu", cpu);
    }
    static void printOne(const char* what, const QVector<double>& ms)
    {
        QVector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        std::printf("%-8s frames %d  mean %.2f ms  median %.2f ms  95%% %.2f ms  max %.2f ms\n", what,
                    int(sorted.size()), sum / sorted.size(), sorted.at(sorted.size() / 2),
                    sorted.at(int(sorted.size() * 0.95)), sorted.last());
    }
};

// Where the frames' time goes, summed over one run: the change with the
// bindings and handlers it runs, then the passes of the event loop in the rest
// of the frame (the work the view puts off, the widget's redraw on its update
// timer and the window's composition of it). The scene graph's sync and render
// are timed by the window's signals; they are part of the events.
struct Phases {
    enum { Change, Events, Sync, Render, Window, Count };
    double sum[Count] = {};
    double before[Count] = {};
    double worst[Count] = {};
    double worstTotal = 0;
    int frames = 0;
    int renders = 0;
    QElapsedTimer scene;

    void startFrame() { std::copy(sum, sum + Count, before); }
    void endFrame(double total)
    {
        ++frames;
        if (total > 1000.0 / 60 && qEnvironmentVariableIsSet("BENCH_FRAMES")) {
            double frame[Count];
            for (int i = 0; i < Count; ++i)
                frame[i] = sum[i] - before[i];
            std::printf("slow frame %d, %.2f ms: ", frames, total);
            printPhases(frame, 1);
        }
        if (total <= worstTotal)
            return;
        worstTotal = total;
        for (int i = 0; i < Count; ++i)
            worst[i] = sum[i] - before[i];
    }
    static void printPhases(const double* ms, double n)
    {
        std::printf("change %.2f  events %.2f  (scene sync %.2f  render %.2f, window repaint %.2f) ms\n",
                    ms[Change] / n, ms[Events] / n, ms[Sync] / n, ms[Render] / n, ms[Window] / n);
    }
    void print(const char* what) const
    {
        std::printf("%-8s %d scene renders; per frame: ", what, renders);
        printPhases(sum, qMax(1, frames));
        std::printf("%-8s slowest frame %.2f ms: ", what, worstTotal);
        printPhases(worst, 1);
    }
};
Phases g_phases;

double ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// One frame of a 60 Hz display: the change, then the event loop until the
// frame's 16.7 ms are over. The frame time is what the GUI thread was busy
// with: the change and the passes of the event loop that found work, not the
// waits between them. A frame that overruns ends after the pass that overran.
double frameTime(const std::function<void()>& change, Times* times = nullptr)
{
    const double cpuStart = threadCpuMs();
    const double period = 1000.0 / 60;
    g_phases.startFrame();
    QElapsedTimer frame;
    frame.start();
    QElapsedTimer step;
    step.start();
    change();
    double busy = ms(step);
    g_phases.sum[Phases::Change] += busy;
    do {
        step.start();
        QCoreApplication::processEvents();
        const double pass = ms(step);
        busy += pass;
        g_phases.sum[Phases::Events] += pass;
        if (ms(frame) < period)
            QThread::usleep(200);
    } while (ms(frame) < period);
    g_phases.endFrame(busy);
    if (times) {
        times->ms << busy;
        times->cpu << threadCpuMs() - cpuStart;
    }
    return busy;
}

// The top-level window's repaints: the widgets painted and the picture of
// every widget, the timeline's among them, composed and put on the screen.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const bool done = QApplication::notify(receiver, event);
        g_phases.sum[Phases::Window] += ms(timer);
        return done;
    }
};

void watchPhases(QQuickWindow* window)
{
    auto start = [] { g_phases.scene.start(); };
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, start, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window,
                     [] { g_phases.sum[Phases::Sync] += ms(g_phases.scene); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::beforeRendering, window, start, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterRendering, window, [] {
        g_phases.sum[Phases::Render] += ms(g_phases.scene);
        ++g_phases.renders;
    }, Qt::DirectConnection);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    QTemporaryDir dir;
    KadrionSettings::setAppDataForSession(dir.path());
    if (qEnvironmentVariableIsSet("BENCH_IMAGE_WAVEFORM"))
        KadrionSettings::singleton().setTimelineFramebufferWaveform(false);
    MainWindow& window = MainWindow::singleton();
    window.resize(1600, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    TimelineDock& dock = *window.timelineDock();
    MultitrackModel& model = *dock.model();
    // What a redraw of this window costs with nothing on the timeline: the
    // composition of the window and its views, the floor under every frame.
    Times empty;
    QQuickWindow* quick = dock.quickView()->quickWindow();
    for (int i = 0; i < 80; ++i)
        frameTime([quick] { quick->update(); }, i < 30 ? nullptr : &empty);
    for (int t = 0; t < kTracks; ++t)
        model.addVideoTrack();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    QElapsedTimer setup;
    setup.start();
    // The first clip of each track goes through the model, the rest straight
    // into the playlists and the model is reset once: the view is measured,
    // not thousands of single appends.
    Mlt::Tractor& tractor = *model.tractor();
    const QByteArray media = qgetenv("BENCH_MEDIA");
    for (int i = 0; i < kClips; ++i) {
        Mlt::Producer clip(mlt.profile(), media.isEmpty() ? "color" : nullptr,
                           media.isEmpty() ? (i % 2 ? "red" : "blue") : media.constData());
        clip.set_in_and_out(0, 24 + i % 25);
        if (i < kTracks) {
            model.appendClip(i % kTracks, clip, false);
            continue;
        }
        std::unique_ptr<Mlt::Producer> track(tractor.track(1 + i % kTracks));
        Mlt::Playlist(*track).append(clip);
    }
    model.adjustBackgroundDuration();
    model.reload();
    QCoreApplication::processEvents();
    std::printf("setup: %lld ms\n", setup.elapsed());
    // Nothing else draws on this thread while it is measured.
    mlt.stop();
    QQuickWidget* view = dock.quickView();
    QQuickItem* flick = dock.rootObject()->findChild<QQuickItem*>("tracksFlickable");
    model.setScaleFactor(1.5);
    QQuickItem* root = dock.rootObject();
    // Frames with no change until no clip waits for its details.
    auto settle = [root](const char* what) {
        QElapsedTimer timer;
        timer.start();
        int frames = 0;
        while (root->property("detailsWanted").toList().size() > 0 && frames < 600) {
            frameTime([] {});
            ++frames;
        }
        std::printf("%-8s clip details all made %d frames (%lld ms) after the last change\n", what, frames,
                    timer.elapsed());
    };
    settle("start");
    for (int i = 0; i < 30; ++i)
        frameTime([view] { view->quickWindow()->update(); });
    watchPhases(view->quickWindow());

    Times idle;
    for (int i = 0; i < 50; ++i)
        frameTime([view] { view->quickWindow()->update(); }, &idle);
    g_phases.print("redraw");
    g_phases = Phases();
    Times scrolling;
    const double width = flick->property("contentWidth").toDouble() - flick->width();
    for (int i = 0; i < 200; ++i)
        frameTime([&] { flick->setProperty("contentX", width * i / 200.0); }, &scrolling);
    g_phases.print("scroll");
    settle("scroll");
    g_phases = Phases();
    Times zooming;
    for (int i = 0; i < 100; ++i) {
        frameTime([&] { model.setScaleFactor(0.3 + 2.5 * (i % 50) / 50.0); }, &zooming);
        if (qEnvironmentVariableIsSet("BENCH_FRAMES"))
            std::printf("zoom frame %d scale %.2f: %.2f ms\n", i, 0.3 + 2.5 * (i % 50) / 50.0, zooming.ms.last());
    }
    g_phases.print("zoom");
    settle("zoom");
    // As Ctrl+wheel and the zoom keys do it: the view keeps the playhead in its place.
    model.setScaleFactor(1.5);
    flick->setProperty("contentX", width / 2);
    settle("playhead");
    dock.setPosition(int((width / 2 + flick->width() / 2) / std::pow(1.5, 3)));
    g_phases = Phases();
    Times zoomingAtPlayhead;
    for (int i = 0; i < 100; ++i) {
        const double scale = 0.3 + 2.5 * (i % 50) / 50.0;
        frameTime([&] { QMetaObject::invokeMethod(root, "setZoom", Q_ARG(QVariant, scale)); }, &zoomingAtPlayhead);
        if (qEnvironmentVariableIsSet("BENCH_FRAMES"))
            std::printf("playhead frame %d scale %.2f: %.2f ms\n", i, scale, zoomingAtPlayhead.ms.last());
    }
    g_phases.print("playhead");
    settle("playhead");
    std::printf("timeline view, %d clips (%s) on %d tracks, view %dx%d, waveforms in %s\n", kClips,
                media.isEmpty() ? "colours" : media.constData(), kTracks, view->width(), view->height(),
                KadrionSettings::singleton().timelineFramebufferWaveform() ? "frame buffers" : "images");
    empty.print("empty");
    idle.print("redraw");
    scrolling.print("scroll");
    zooming.print("zoom");
    zoomingAtPlayhead.print("playhead");
    mlt.stop();
    dock.unloadView();
    return 0;
}
