// Opens the same 1080p clip again and again through the main window, as File > Open
// does, and prints the process's resident memory, threads and open files after 1, 10
// and 100 opens, then after closing it. Replaced sources should give their producer,
// decoder threads and files back, so the figures stay near those after the first open.
// Run under X (or xvfb-run) with SDL_AUDIODRIVER=dummy if there is no sound card.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "benchapplication.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

namespace {

void printFigures(const char* when, const QString& clip)
{
    const QFileInfoList fds = QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    int onClip = 0;
    for (const QFileInfo& fd : fds) {
        if (fd.symLinkTarget() == clip)
            ++onClip;
    }
    std::printf("%-16s RSS %10s  threads %4s  open files %4d (of the clip %d)\n", when,
                TestSupport::statusField("VmRSS:").constData(), TestSupport::statusField("Threads:").constData(), int(fds.size()), onClip);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication bench(argv[0]);
    Application& app = bench.app;
    QTemporaryDir& dir = bench.dir;

    const QString clip = dir.filePath("bench-1080p25.mp4");
    std::printf("making a 4 s 1920x1080 25 fps clip...\n");
    const int made = QProcess::execute("ffmpeg", {"-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                                  "testsrc2=size=1920x1080:rate=25:duration=4", "-f", "lavfi", "-i",
                                                  "sine=frequency=440:duration=4", "-pix_fmt", "yuv420p", "-c:v",
                                                  "libx264", "-preset", "ultrafast", "-shortest", clip});
    if (made != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    MainWindow& window = MainWindow::singleton();
    app.mainWindow = &window;
    window.show();
    TestSupport::runEventsFor(1000);
    printFigures("before", clip);
    for (int i = 1; i <= 100; ++i) {
        window.open(clip);
        // Long enough for playback to start and the panel's probes to run.
        TestSupport::runEventsFor(400);
        if (i == 1 || i == 10 || i == 100)
            printFigures(qPrintable(QString("after %1 open%2").arg(i).arg(i > 1 ? "s" : "")), clip);
    }
    window.closeProducer();
    TestSupport::runEventsFor(1000);
    printFigures("after closing", clip);
    Mlt::Controller::singleton().stop();
    std::fflush(stdout);
    std::_Exit(0);
}
