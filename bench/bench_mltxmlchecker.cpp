// Times the project-file checker on a 2000-clip project written by melt, next to
// melt itself loading the same project to the null consumer.
// Usage: bench_mltxmlchecker [clip count, default 2000]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "mltcontroller.h"
#include "mltxmlchecker.h"

namespace {

// Has melt write a project made of many short cuts of one small clip, then times two readers of
// it. The checker runs inside this process, while melt is started anew for each round, so its
// times also hold the process start and one rendered frame. Child programs count as successful
// only if they start, end within ten minutes and exit normally with code 0. Medians are compared,
// so a single slow round does not shift the result.
bool run(const QString& program, const QStringList& args, qint64* ms = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(600000))
        return false;
    if (ms)
        *ms = timer.elapsed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The list is taken by value, so sorting leaves the caller's order alone. It must not be empty.
// Times of 9, 4 and 7 sort to 4, 7, 9, and index 3 / 2 = 1 gives 7.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type >= QtWarningMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept. This has to happen before the application object is
    // made, since that is when Qt reads the variable.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int clips = argc > 1 ? atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    const QString video = dir.filePath("clip.mp4");
    if (!run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2",
                        "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", video})) {
        fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QStringList args;
    // The out points cycle from 0 to 39, so cuts are 1 to 40 frames long and clip 40 is one frame
    // again. All of them fit in the 50 frames of the source.
    for (int i = 0; i < clips; ++i)
        args << video << "in=0" << QString("out=%1").arg(i % 40);
    const QString project = dir.filePath("project.mlt");
    args << "-consumer" << "xml:" + project;
    qint64 writeMs = 0;
    if (!run("melt", args, &writeMs)) {
        fprintf(stderr, "melt could not write the project\n");
        return 1;
    }
    printf("project: %d clips, %lld bytes (melt wrote it in %lld ms)\n", clips,
           (long long) QFileInfo(project).size(), (long long) writeMs);

    Mlt::Controller::useHeadless();
    QList<qint64> checkTimes;
    for (int i = 0; i < 5; ++i) {
        // Each round gets a new checker, so nothing kept in the object carries over, and the clock
        // starts after it is constructed.
        MltXmlChecker checker;
        QElapsedTimer timer;
        timer.start();
        const int result = checker.check(project);
        checkTimes << timer.elapsed();
        if (result != 0) {
            fprintf(stderr, "check failed: %s\n", qPrintable(checker.errorString()));
            return 1;
        }
    }

    QList<qint64> meltTimes;
    for (int i = 0; i < 3; ++i) {
        qint64 ms = 0;
        // Load the project and render one frame.
        if (!run("melt", {project, "in=0", "out=0", "-consumer", "null", "real_time=-1", "terminate_on_pause=1"}, &ms)) {
            fprintf(stderr, "melt could not load the project\n");
            return 1;
        }
        meltTimes << ms;
    }
    const qint64 check = median(checkTimes);
    const qint64 melt = median(meltTimes);
    printf("checker: %lld ms (median of 5)\n", (long long) check);
    printf("melt load to null consumer: %lld ms (median of 3)\n", (long long) melt);
    printf("checker / melt: %.2f\n", melt ? double(check) / double(melt) : 0.0);
    return 0;
}
