// Opens a project of two clips on the timeline (with a transition and a media bin,
// saved by the window itself) through File > Open and closes it through File > Close,
// N times (200 unless given), and prints the process's resident memory, threads and
// open files after 1, 2, 20, 100 and 200 cycles. A closed project should give back its
// producers, their decoder threads and files, so the figures after the second cycle
// hold. With --threads, the names of the threads are counted at each step too; with
// --refs, the references other than the bench's own that the closed project's
// timeline, media bin and clips still have after each close.
// Run under xvfb-run with SDL_AUDIODRIVER=dummy and LIBGL_ALWAYS_SOFTWARE=1:
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bench/bench_repeatedproject [cycles] [--threads]
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

#include "benchapplication.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "testsupport.h"

#include <Mlt.h>
#include <memory>

namespace {

void printThreadNames()
{
    QMap<QByteArray, int> names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QString("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            ++names[comm.readAll().trimmed()];
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        std::printf("    %4d %s\n", it.value(), it.key().constData());
}

void printFigures(const QString& when, bool threadNames)
{
    const int files = QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot).size();
    // What the allocator hands out, against the resident memory: the rest is the
    // allocator's free space, mapped files, the script engine's heap and textures.
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%-18s RSS %10s  threads %4s  open files %4d  allocated %6zu MB\n", qPrintable(when),
                TestSupport::statusField("VmRSS:").constData(), TestSupport::statusField("Threads:").constData(), files,
                (heap.uordblks + heap.hblkhd) >> 20);
    if (threadNames)
        printThreadNames();
    std::fflush(stdout);
}

// The sources of the open project's clips in its media bin and on its timeline, held here.
QList<std::shared_ptr<Mlt::Properties>> projectServices(MainWindow& window)
{
    QList<std::shared_ptr<Mlt::Properties>> held;
    Mlt::Tractor* tractor = window.multitrackModel()->tractor();
    if (!tractor)
        return held;
    if (Mlt::Playlist* bin = window.playlistModel()->playlist()) {
        for (int i = 0; i < bin->count(); ++i) {
            std::unique_ptr<Mlt::Producer> clip(bin->get_clip(i));
            held << std::make_shared<Mlt::Properties>(clip->parent().get_properties());
        }
    }
    for (int t = 0; t < tractor->count(); ++t) {
        std::unique_ptr<Mlt::Producer> track(tractor->track(t));
        Mlt::Playlist playlist(*track);
        for (int i = 0; playlist.is_valid() && i < playlist.count(); ++i) {
            std::unique_ptr<Mlt::Producer> clip(playlist.get_clip(i));
            if (clip && !clip->is_blank() && clip->parent().type() != mlt_service_tractor_type)
                held << std::make_shared<Mlt::Properties>(clip->parent().get_properties());
        }
    }
    return held;
}

void printReferences(const QList<std::shared_ptr<Mlt::Properties>>& held)
{
    QStringList counts;
    for (const auto& service : held)
        counts << QString("%1 %2").arg(service->get("mlt_service")).arg(service->ref_count() - 1);
    std::printf("    still referenced: %s\n", qPrintable(counts.join(", ")));
}

} // namespace

int main(int argc, char** argv)
{
    int cycles = 200;
    bool threadNames = false;
    bool references = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--threads") == 0)
            threadNames = true;
        else if (qstrcmp(argv[i], "--refs") == 0)
            references = true;
        else if (atoi(argv[i]) > 0)
            cycles = atoi(argv[i]);
    }
    BenchApplication bench(argv[0]);
    Application& app = bench.app;
    QTemporaryDir& dir = bench.dir;

    MainWindow& window = MainWindow::singleton();
    app.mainWindow = &window;
    window.show();
    TestSupport::runEventsFor(1000);
    QAction* close = window.findChild<QAction*>("actionClose");
    const QString project = TestSupport::makeTimelineProject(dir.path());
    if (!close || project.isEmpty()) {
        std::fprintf(stderr, "could not make the project\n");
        return 1;
    }
    close->trigger();
    TestSupport::runEventsFor(1000);
    printFigures("before", threadNames);
    for (int i = 1; i <= cycles; ++i) {
        window.open(project);
        // Long enough for the timeline to show and its thumbnails and levels to start.
        TestSupport::runEventsFor(300);
        const auto held = references ? projectServices(window) : decltype(projectServices(window))();
        close->trigger();
        TestSupport::runEventsFor(100);
        if (references)
            printReferences(held);
        if (i == 1 || i == 2 || i == 20 || i == 100 || i == 200 || i == cycles)
            printFigures(QString("after %1 cycle%2").arg(i).arg(i > 1 ? "s" : ""), threadNames);
    }
    Mlt::Controller::singleton().stop();
    std::fflush(stdout);
    std::_Exit(0);
}
