// Times a 60 s 1080p export run as a melt job through the job queue against the
// same melt command (same arguments, same priority) run by hand, and prints the ratio.
// Usage: bench_jobqueue [seconds, default 60]

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"

namespace {

// Encodes one generated source twice with the same melt settings and compares the wall times. The
// queued run has to come first, because it also hands out the job's arguments, which main then
// reuses for the run by hand with only the document swapped. Both runs report failure as -1, which
// no real time can be. The exit code is 0 within the goal, 2 above it and 1 when the source, the
// second document or a run fails.
QString document(const QString& clip, int frames, const QString& target)
{
    // The out point is inclusive, hence frames - 1: 60 s at 25 fps is 1500 frames, 0 to 1499. Both
    // paths are escaped because they end up in XML, and they go into one arg call so that a "%3"
    // inside the clip's path is not taken for a placeholder.
    return QString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\">"
                   "<profile width=\"1920\" height=\"1080\" progressive=\"1\" sample_aspect_num=\"1\" "
                   "sample_aspect_den=\"1\" display_aspect_num=\"16\" display_aspect_den=\"9\" "
                   "frame_rate_num=\"25\" frame_rate_den=\"1\" colorspace=\"709\"/>"
                   "<producer id=\"p\" in=\"0\" out=\"%1\"><property name=\"mlt_service\">avformat</property>"
                   "<property name=\"resource\">%2</property></producer>"
                   "<consumer mlt_service=\"avformat\" target=\"%3\" vcodec=\"libx264\" preset=\"veryfast\" "
                   "crf=\"23\" acodec=\"aac\" ab=\"128k\"/></mlt>")
        .arg(frames - 1).arg(clip.toHtmlEscaped(), target.toHtmlEscaped());
}

qint64 throughQueue(const QString& target, const QString& xml, QStringList* args, QString* xmlPath)
{
    auto* job = new MeltJob(target, xml, 25, 1);
    *args = job->arguments();
    *xmlPath = job->xmlPath();
    QEventLoop loop;
    bool ok = false;
    // Connected before the job is added, so its end cannot pass unheard. The local loop is the
    // context object, so the connection, which captures locals by reference, ends with this
    // function.
    QObject::connect(job, &AbstractJob::finished, &loop, [&](AbstractJob*, bool success) {
        ok = success;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    JobQueue::singleton().add(job);
    loop.exec();
    const qint64 ms = timer.elapsed();
    if (!ok)
        std::fprintf(stderr, "queued job failed:\n%s\n", qPrintable(job->log().right(2000)));
    return ok ? ms : -1;
}

qint64 byHand(const QStringList& args)
{
    QProcess melt;
    melt.setStandardOutputFile(QProcess::nullDevice());
    melt.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // nice replaces itself with melt, so the exit code checked below is melt's own.
    melt.start("nice", QStringList {"-n", "10", AbstractJob::programPath("melt")} + args);
    // The -1 lifts the default limit of 30 s on the wait, which a long export would exceed.
    if (!melt.waitForStarted() || !melt.waitForFinished(-1) || melt.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    QTemporaryDir dir;
    const QString clip = dir.filePath("source.mp4");
    std::printf("making a %d s 1080p source...\n", seconds);
    std::fflush(stdout);
    if (QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                     QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(seconds),
                                     "-f", "lavfi", "-i", QString("sine=duration=%1").arg(seconds),
                                     "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-y", clip}) != 0)
        return 1;
    const int frames = seconds * 25;
    QStringList args;
    QString xmlPath;
    const qint64 queued = throughQueue(dir.filePath("queued.mp4"),
                                       document(clip, frames, dir.filePath("queued.mp4")), &args, &xmlPath);
    // The same command on a document that differs only in its target.
    QFile handXml(dir.filePath("hand.mlt"));
    if (!handXml.open(QIODevice::WriteOnly))
        return 1;
    handXml.write(document(clip, frames, dir.filePath("hand.mp4")).toUtf8());
    // Closing writes out what is still buffered; melt must find the whole document on disk.
    handXml.close();
    // The other arguments stay as the job built them. Percent-encoding leaves only ASCII
    // characters, so the Latin-1 conversion loses nothing.
    args.last() = "xml:" + QString::fromLatin1(QUrl::toPercentEncoding(handXml.fileName()));
    const qint64 hand = byHand(args);
    if (queued < 0 || hand < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double ratio = double(queued) / double(hand);
    std::printf("export through the queue: %lld ms\nsame melt command by hand: %lld ms\nratio: %.3f (goal <= 1.03)\n",
                static_cast<long long>(queued), static_cast<long long>(hand), ratio);
    JobQueue::singleton().cleanup();
    // For example, 30600 ms against 30000 ms is 1.02 and returns 0, while 31500 ms is 1.05 and
    // returns 2.
    return ratio <= 1.03 ? 0 : 2;
}
