// Times one timeline edit pushed as its command plus its undo, on a track of
// 2000 clips against the same on 200 clips, for append, insert, overwrite,
// remove, trim and move; the goal is a ratio of at most 1.5 for each.
// Usage: bench_timelineundo [small count, default 200] [large count, default 2000] [rounds, default 7]

#include <QApplication>
#include <QElapsedTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "commands/timelinecommands.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"

namespace {

const int kClipFrames = 10;

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

Mlt::Producer* colour(const char* name)
{
    auto clip = new Mlt::Producer(mlt().profile(), QString("color:%1").arg(name).toUtf8().constData());
    clip->set("length", kClipFrames);
    clip->set_in_and_out(0, kClipFrames - 1);
    return clip;
}

QString colourXml(const char* name)
{
    QScopedPointer<Mlt::Producer> clip(colour(name));
    return mlt().XML(clip.data());
}

using Edit = std::function<QUndoCommand*(MultitrackModel&, int count)>;

int g_rounds = 7;

// The measured part, by name for a profiler (--toggle-collect=*pushAndUndo*).
Q_NEVER_INLINE void pushAndUndo(QUndoStack& stack, MultitrackModel& model, int count, const Edit& edit)
{
    stack.push(edit(model, count));
    stack.undo();
}

// The median time in microseconds of one pushed edit and its undo on a track of
// `count` clips; the undo puts the track back, so every round starts alike.
qint64 timeEdit(int count, const Edit& edit)
{
    MultitrackModel model;
    for (int i = 0; i < count; ++i) {
        QScopedPointer<Mlt::Producer> clip(colour(i % 2 ? "red" : "green"));
        model.appendClip(0, *clip, false);
    }
    {
        // Untimed: uuids handed out at the first snapshot and the window's start-up timers.
        QUndoStack stack;
        stack.push(edit(model, count));
        stack.undo();
        QCoreApplication::processEvents();
    }
    QList<qint64> times;
    for (int round = 0; round < g_rounds; ++round) {
        QUndoStack stack;
        QElapsedTimer timer;
        timer.start();
        pushAndUndo(stack, model, count, edit);
        times << timer.nsecsElapsed() / 1000;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The snapshot's own share: recording a track of `count` clips before and after an edit.
qint64 timeSnapshot(int count)
{
    MultitrackModel model;
    for (int i = 0; i < count; ++i) {
        QScopedPointer<Mlt::Producer> clip(colour(i % 2 ? "red" : "green"));
        model.appendClip(0, *clip, false);
    }
    UndoHelper helper(model);
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < g_rounds; ++round) {
        helper.recordBeforeState();
        helper.recordAfterState();
    }
    return timer.nsecsElapsed() / 1000 / g_rounds;
}

Q_NEVER_INLINE void insertAndRemove(Mlt::Playlist& playlist, Mlt::Producer& clip, int count)
{
    playlist.insert(clip, count / 2, 0, kClipFrames - 1);
    playlist.remove(count / 2);
}

// The engine's own floor: a bare playlist of `count` clips, one clip inserted in
// the middle and removed again, no model and no snapshot. The engine walks every
// entry of a playlist after each change, so this part grows with the track.
qint64 timeEngineInsert(int count)
{
    Mlt::Playlist playlist(mlt().profile());
    QScopedPointer<Mlt::Producer> red(colour("red"));
    for (int i = 0; i < count; ++i)
        playlist.append(*red, 0, kClipFrames - 1);
    QList<qint64> times;
    for (int round = 0; round < g_rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        insertAndRemove(playlist, *red, count);
        times << timer.nsecsElapsed() / 1000;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

int middle(int count)
{
    return count / 2 * kClipFrames + kClipFrames / 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int small = argc > 1 ? atoi(argv[1]) : 200;
    const int large = argc > 2 ? atoi(argv[2]) : 2000;
    if (argc > 3)
        g_rounds = qMax(1, atoi(argv[3]));
    Mlt::Controller::useHeadless();
    MainWindow::singleton();
    mlt().setProfile("qcif_pal");
    const QString blue = colourXml("blue");
    const QList<QPair<const char*, Edit>> edits = {
        {"append", [&](MultitrackModel& m, int) { return new Timeline::AppendCommand(m, 0, blue, true); }},
        {"insert", [&](MultitrackModel& m, int n) { return new Timeline::InsertCommand(m, 0, middle(n), blue, false); }},
        {"overwrite",
         [&](MultitrackModel& m, int n) { return new Timeline::OverwriteCommand(m, 0, middle(n), blue, false); }},
        {"remove", [](MultitrackModel& m, int n) { return new Timeline::RemoveCommand(m, 0, n / 2); }},
        {"trim", [](MultitrackModel& m, int n) { return new Timeline::TrimClipInCommand(m, 0, n / 2, 3, false); }},
        {"move",
         [](MultitrackModel& m, int n) {
             auto move = new Timeline::MoveClipCommand(m, 0, false);
             QScopedPointer<Mlt::Producer> track(m.tractor()->track(m.trackList().at(0).mlt_index));
             Mlt::Playlist playlist(*track);
             QScopedPointer<Mlt::Producer> entry(playlist.get_clip(n / 2));
             entry->set("_kadrion:playlistStart", n / 2 * kClipFrames + 4);
             move->selection().insert(n / 2 * kClipFrames, *entry);
             return move;
         }},
    };
    bool within = true;
    if (qEnvironmentVariableIsSet("BENCH_SNAPSHOT_ONLY")) {
        std::printf("snapshot %lld us\n", static_cast<long long>(timeSnapshot(large)));
        return 0;
    }
    // For a profiler: one edit on the large track only.
    const QByteArray only = qgetenv("BENCH_ONLY");
    if (only == "engine") {
        std::printf("engine %d clips: %lld us\n", large, static_cast<long long>(timeEngineInsert(large)));
        return 0;
    }
    for (const auto& edit : edits) {
        if (!only.isEmpty()) {
            if (only == edit.first)
                std::printf("%s %d clips: %lld us\n", edit.first, large,
                            static_cast<long long>(timeEdit(large, edit.second)));
            continue;
        }
        const qint64 a = timeEdit(small, edit.second);
        const qint64 b = timeEdit(large, edit.second);
        const double ratio = a > 0 ? double(b) / double(a) : 0.0;
        within = within && ratio <= 1.5;
        std::printf("%-10s %5d clips: %8lld us   %5d clips: %8lld us   ratio %.2f (goal <= 1.5)\n", edit.first, small,
                    static_cast<long long>(a), large, static_cast<long long>(b), ratio);
    }
    const qint64 engineSmall = timeEngineInsert(small);
    const qint64 engineLarge = timeEngineInsert(large);
    std::printf("engine     %5d clips: %8lld us   %5d clips: %8lld us   ratio %.2f (bare playlist insert + remove)\n",
                small, static_cast<long long>(engineSmall), large, static_cast<long long>(engineLarge),
                engineSmall > 0 ? double(engineLarge) / double(engineSmall) : 0.0);
    std::printf("snapshot   %5d clips: %8lld us   %5d clips: %8lld us   (before and after, no edit)\n", small,
                static_cast<long long>(timeSnapshot(small)), large, static_cast<long long>(timeSnapshot(large)));
    return within ? 0 : 1;
}
