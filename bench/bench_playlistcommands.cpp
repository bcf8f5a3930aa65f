// Appends 1000 clips to the media bin through undo commands, then undoes and
// redoes them all; then compares the cost of one append plus its undo at 1000
// clips with its cost at 100 clips (the goal: a ratio of at most 1.5).
// Usage: bench_playlistcommands [clip count, default 1000]

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>

#include "commands/playlistcommands.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "settings.h"

namespace {

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

QString makeClip(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2",
                            "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? path : QString();
}

void fill(PlaylistModel& model, QUndoStack& stack, const QString& xml, int count)
{
    for (int i = stack.count(); i < count; ++i)
        stack.push(new Playlist::AppendCommand(model, xml));
}

qint64 appendAndUndo(PlaylistModel& model, QUndoStack& stack, const QString& xml)
{
    QElapsedTimer timer;
    timer.start();
    stack.push(new Playlist::AppendCommand(model, xml));
    stack.undo();
    return timer.nsecsElapsed();
}

double medianMicroseconds(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? qMax(100, atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    KadrionSettings::setAppDataForSession(dir.filePath("appdata"));
    // Thumbnails are made on the pool; this measures the edits.
    KadrionSettings::singleton().setPlaylistThumbnails("hidden");
    Mlt::Controller::useHeadless();
    const QString clip = makeClip(dir.filePath("clip.mp4"));
    if (clip.isEmpty()) {
        fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    // Prepared as opened files are, so the XML is what the media page hands the commands.
    Mlt::Producer opened(mlt().profile(), clip.toUtf8().constData());
    QScopedPointer<Mlt::Producer> producer(mlt().setupNewProducer(&opened));
    producer->set_in_and_out(5, 30);
    const QString xml = mlt().XML(producer.data());

    PlaylistModel model;
    QUndoStack stack;
    QElapsedTimer timer;
    timer.start();
    fill(model, stack, xml, count);
    const qint64 appendMs = timer.restart();
    while (stack.canUndo())
        stack.undo();
    const qint64 undoMs = timer.restart();
    while (stack.canRedo())
        stack.redo();
    const qint64 redoMs = timer.elapsed();
    printf("%d clips: append %lld ms, undo all %lld ms, redo all %lld ms\n", count, appendMs, undoMs, redoMs);

    // Measured in turns, so that a busy machine weighs on both sizes alike.
    PlaylistModel small;
    QUndoStack smallStack;
    fill(small, smallStack, xml, 100);
    QList<qint64> smallTimes;
    QList<qint64> largeTimes;
    for (int i = 0; i < 300; ++i) {
        smallTimes << appendAndUndo(small, smallStack, xml);
        largeTimes << appendAndUndo(model, stack, xml);
    }
    const double at100 = medianMicroseconds(smallTimes);
    const double atCount = medianMicroseconds(largeTimes);
    const double ratio = atCount / at100;
    printf("append + undo: %.1f us at 100 clips, %.1f us at %d clips, ratio %.2f (goal <= 1.5): %s\n", at100,
           atCount, count, ratio, ratio <= 1.5 ? "met" : "NOT met");
    QThreadPool::globalInstance()->waitForDone();
    return ratio <= 1.5 ? 0 : 2;
}
