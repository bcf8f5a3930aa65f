// Plays a 1080p 25 fps clip for 10 s in the video widget and prints the frames shown
// against the frames expected and the GUI thread's time per frame.
// Run under X (or xvfb-run) with SDL_AUDIODRIVER=dummy if there is no sound card.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "framerenderer.h"
#include "glwidget.h"
#include "settings.h"

// Plays a generated clip in the video widget while signal handlers add to counters held in main.
// The order of the setup matters: the GPU setting is stored before the widget is asked for, and
// the widget must have its frame renderer before a file is opened. One timer clears the counters
// and starts playback, and a second, started inside it, ends the event loop. The CPU figure comes
// from the clock of the calling thread, read twice on the GUI thread, so work done by other
// threads is not in it.
static double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The benchmark is built beside the program's build tree: borrow its QML.
    const QDir appDir(QCoreApplication::applicationDirPath());
    if (!appDir.exists("share") && appDir.exists("../share"))
        QFile::link(appDir.absoluteFilePath("../share"), appDir.filePath("share"));
    const int seconds = 10;
    QTemporaryDir dir;
    const QString clip = dir.filePath("bench-1080p25.mp4");
    // The clip is two seconds longer than the measurement, 12 s against 10 s, so playback does not
    // run into its end while frames are being counted.
    std::printf("making %d s 1920x1080 25 fps clip...\n", seconds + 2);
    const int made = QProcess::execute("ffmpeg", {"-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                                  QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(seconds + 2),
                                                  "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
                                                  "-g", "25", clip});
    if (made != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    // "--gpu" plays with the engine's GPU processing instead of the CPU path; the
    // setting is stored, so it is switched back off at the end.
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
    // The renderer comes into being while events are processed, so they are kept running until it
    // exists.
    while (!widget->frameRenderer())
        app.processEvents(QEventLoop::AllEvents, 50);

    if (widget->open(clip, clip) != 0 || widget->setProducer(widget->producer()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(clip));
        return 1;
    }

    int shown = 0;
    int firstPosition = -1;
    int lastPosition = -1;
    double paintMs = 0.0;
    int paints = 0;
    QElapsedTimer paintTimer;
    QObject::connect(widget, &Mlt::GLWidget::frameDisplayed, [&](const SharedFrame& frame) {
        ++shown;
        if (firstPosition < 0)
            firstPosition = frame.get_position();
        lastPosition = frame.get_position();
    });
    // With direct connections both handlers run at once in the thread that emits the signal.
    // Queued calls would time the wait in the event loop instead of the drawing.
    QObject::connect(widget->quickWindow(), &QQuickWindow::beforeSynchronizing, widget,
                     [&] { paintTimer.start(); }, Qt::DirectConnection);
    QObject::connect(widget->quickWindow(), &QQuickWindow::afterRendering, widget, [&] {
        // The timer is not valid until a first synchronizing step was seen, so a pass without a
        // known start is left out of the average.
        if (paintTimer.isValid()) {
            paintMs += paintTimer.nsecsElapsed() / 1.0e6;
            ++paints;
        }
    }, Qt::DirectConnection);

    widget->seek(0);
    QElapsedTimer wall;
    double cpuStart = 0.0;
    // Half a second is left for the seek to settle. The counters are then cleared, so frames shown
    // for the seek do not count as played, and a first position of -1 makes the next frame set it
    // again.
    QTimer::singleShot(500, [&] {
        shown = 0;
        firstPosition = -1;
        paints = 0;
        paintMs = 0.0;
        cpuStart = threadCpuMs();
        wall.start();
        widget->play();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QApplication::quit);
    });
    app.exec();
    // Read before the pause, so the cost of stopping does not count towards the frames.
    const double cpuMs = threadCpuMs() - cpuStart;
    const double elapsed = wall.elapsed() / 1000.0;
    widget->pause();

    const double fps = widget->profile().fps();
    // Adding 0.5 before the cut to int rounds to the nearest frame: 10.01 s at 25 fps gives
    // 250.25, then 250.75, so 250 frames.
    const int expected = int(elapsed * fps + 0.5);
    std::printf("played %.2f s at %.3f fps, positions %d..%d\n", elapsed, fps, firstPosition, lastPosition);
    std::printf("frames shown %d of %d expected (%.1f%%)\n", shown, expected,
                expected ? 100.0 * shown / expected : 0.0);
    std::printf("GUI thread CPU time per frame shown: %.2f ms\n", shown ? cpuMs / shown : 0.0);
    std::printf("drawing pass (sync, frame, overlay): %.2f ms average over %d passes\n",
                paints ? paintMs / paints : 0.0, paints);
    std::printf("GPU processing: %s\n", widget->isGpuMode() ? "yes" : (gpu ? "asked, not supported" : "no"));
    std::printf("threaded OpenGL upload: %s\n", QOpenGLContext::supportsThreadedOpenGL() ? "yes" : "no");
    Mlt::Controller::destroy();
    if (gpu)
        KadrionSettings::singleton().setPlayerGPU(false);
    return 0;
}
