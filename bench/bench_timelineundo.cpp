// Times one timeline edit pushed as its command plus its undo, for append, insert,
// overwrite, remove, trim and move, on a track of 200 and of 2000 clips. Beside
// each, in the same rounds, the engine's own floor: a bare playlist of the same
// clips with one clip inserted in the middle and removed again. The goal is an
// edit with its undo at most three times that floor on the large track.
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
const double kGoal = 3.0;

// The measured part, by name for a profiler (--toggle-collect=*pushAndUndo*).
Q_NEVER_INLINE void pushAndUndo(QUndoStack& stack, MultitrackModel& model, int count, const Edit& edit)
{
    stack.push(edit(model, count));
    stack.undo();
}

Q_NEVER_INLINE void insertAndRemove(Mlt::Playlist& playlist, Mlt::Producer& clip, int count)
{
    playlist.insert(clip, count / 2, 0, kClipFrames - 1);
    playlist.remove(count / 2);
}

// One producer per clip, as a track of separately added clips has them.
Mlt::Producer* trackClip(int i)
{
    return colour(i % 2 ? "red" : "green");
}

void fillTrack(MultitrackModel& model, int count)
{
    for (int i = 0; i < count; ++i) {
        QScopedPointer<Mlt::Producer> clip(trackClip(i));
        model.appendClip(0, *clip, false);
    }
}

template <typename Work> qint64 microseconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1000;
}

qint64 median(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

struct Cost {
    qint64 edit = 0;
    qint64 engine = 0; // the engine's bare insert and remove, timed in the same rounds
};

// The medians of one pushed edit and its undo on a track of `count` clips, and
// of the engine's floor on a bare playlist of the same clips, round by round so
// that both see the same load. The undo puts the track back, so every round starts alike.
Cost timeEdit(int count, const Edit& edit)
{
    MultitrackModel model;
    fillTrack(model, count);
    Mlt::Playlist bare(mlt().profile());
    QList<QSharedPointer<Mlt::Producer>> clips;
    for (int i = 0; i < count; ++i) {
        clips << QSharedPointer<Mlt::Producer>(trackClip(i));
        bare.append(*clips.last(), 0, kClipFrames - 1);
    }
    QScopedPointer<Mlt::Producer> inserted(colour("blue"));
    {
        // Untimed: uuids handed out at the first snapshot and the window's start-up timers.
        QUndoStack stack;
        stack.push(edit(model, count));
        stack.undo();
        QCoreApplication::processEvents();
    }
    QList<qint64> edits;
    QList<qint64> engine;
    for (int round = 0; round < g_rounds; ++round) {
        QUndoStack stack;
        edits << microseconds([&] { pushAndUndo(stack, model, count, edit); });
        engine << microseconds([&] { insertAndRemove(bare, *inserted, count); });
    }
    return {median(edits), median(engine)};
}

// The snapshot's own share: recording a track of `count` clips before and after an edit.
qint64 timeSnapshot(int count)
{
    MultitrackModel model;
    fillTrack(model, count);
    UndoHelper helper(model);
    return microseconds([&] {
               for (int round = 0; round < g_rounds; ++round) {
                   helper.recordBeforeState();
                   helper.recordAfterState();
               }
           })
           / g_rounds;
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
    if (qEnvironmentVariableIsSet("BENCH_SNAPSHOT_ONLY")) {
        std::printf("snapshot %lld us\n", static_cast<long long>(timeSnapshot(large)));
        return 0;
    }
    // For a profiler: one edit on the large track only.
    const QByteArray only = qgetenv("BENCH_ONLY");
    bool within = true;
    for (const auto& edit : edits) {
        if (!only.isEmpty()) {
            if (only == edit.first) {
                const Cost cost = timeEdit(large, edit.second);
                std::printf("%s %d clips: %lld us, engine %lld us\n", edit.first, large,
                            static_cast<long long>(cost.edit), static_cast<long long>(cost.engine));
            }
            continue;
        }
        const Cost a = timeEdit(small, edit.second);
        const Cost b = timeEdit(large, edit.second);
        const double times = b.engine > 0 ? double(b.edit) / double(b.engine) : 0.0;
        const bool meets = times <= kGoal;
        within = within && meets;
        std::printf("%-10s %5d clips: %8lld us   %5d clips: %8lld us   engine %8lld us   %5.2fx engine (goal <= %.0fx) %s\n",
                    edit.first, small, static_cast<long long>(a.edit), large, static_cast<long long>(b.edit),
                    static_cast<long long>(b.engine), times, kGoal, meets ? "met" : "MISSED");
    }
    if (!only.isEmpty())
        return 0;
    std::printf("snapshot   %5d clips: %8lld us   %5d clips: %8lld us   (before and after, no edit)\n", small,
                static_cast<long long>(timeSnapshot(small)), large, static_cast<long long>(timeSnapshot(large)));
    std::printf("%s\n", within ? "every edit within its goal" : "some edit above its goal");
    return within ? 0 : 1;
}
