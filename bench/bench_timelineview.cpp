// Frame times of the timeline view with 2000 clips while it scrolls and zooms.
// Run under a display: xvfb-run -a build/bench/bench_timelineview
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <Mlt.h>

#include "docks/timelinedock.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"

namespace {

const int kClips = 2000;
const int kTracks = 4;

struct Times {
    QVector<double> ms;
    void print(const char* what) const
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

// One frame on the GUI thread: the change, its bindings and the scene drawn.
double g_changes = 0;

// One frame of the view on the GUI thread: the change with the bindings it
// runs, then the scene polished, synchronised and drawn (the grab adds the
// read-back of the picture, which the idle redraw measures alone).
double frameTime(QQuickWidget* view, const std::function<void()>& change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    g_changes += timer.nsecsElapsed() / 1e6;
    view->grabFramebuffer();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    KadrionSettings::setAppDataForSession(dir.path());
    MainWindow& window = MainWindow::singleton();
    window.resize(1600, 900);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    TimelineDock& dock = *window.timelineDock();
    MultitrackModel& model = *dock.model();
    for (int t = 0; t < kTracks; ++t)
        model.addVideoTrack();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    for (int i = 0; i < kClips; ++i) {
        Mlt::Producer clip(mlt.profile(), "color", i % 2 ? "red" : "blue");
        clip.set_in_and_out(0, 24 + i % 25);
        model.appendClip(i % kTracks, clip, false);
    }
    QCoreApplication::processEvents();
    // Nothing else draws on this thread while it is measured.
    mlt.stop();
    QQuickWidget* view = dock.quickView();
    QQuickItem* flick = dock.rootObject()->findChild<QQuickItem*>("tracksFlickable");
    model.setScaleFactor(1.5);
    for (int i = 0; i < 10; ++i)
        frameTime(view, [] {});

    Times idle;
    for (int i = 0; i < 50; ++i)
        idle.ms << frameTime(view, [] {});
    std::printf("idle: %.2f ms in changes\n", g_changes / 60);
    g_changes = 0;
    Times scrolling;
    const double width = flick->property("contentWidth").toDouble() - flick->width();
    for (int i = 0; i < 200; ++i)
        scrolling.ms << frameTime(view, [&] { flick->setProperty("contentX", width * i / 200.0); });
    std::printf("scroll: %.2f ms in changes\n", g_changes / 200);
    g_changes = 0;
    Times zooming;
    for (int i = 0; i < 100; ++i)
        zooming.ms << frameTime(view, [&] { model.setScaleFactor(0.3 + 2.5 * (i % 50) / 50.0); });

    std::printf("zoom: %.2f ms in changes\n", g_changes / 100);
    std::printf("timeline view, %d clips on %d tracks, view %dx%d\n", kClips, kTracks, view->width(), view->height());
    idle.print("redraw");
    scrolling.print("scroll");
    zooming.print("zoom");
    mlt.stop();
    dock.unloadView();
    return 0;
}
