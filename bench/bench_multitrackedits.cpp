// Times one insert and one overwrite in the middle of a timeline track of 2000
// clips against the same edits on 200 clips; the goal is a ratio of at most 1.5.
// For scale it also times the engine's own playlist insert, which the model's
// edits are made of: the engine refreshes the whole playlist on every change.
// Usage: bench_multitrackedits [small count, default 200] [large count, default 2000]

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

#include "mltcontroller.h"
#include "models/multitrackmodel.h"

namespace {

const int kClipFrames = 10;
const int kRounds = 7;

Mlt::Producer* colour(const char* name)
{
    auto clip = new Mlt::Producer(Mlt::Controller::singleton().profile(), QString("color:%1").arg(name).toUtf8().constData());
    clip->set("length", kClipFrames);
    clip->set_in_and_out(0, kClipFrames - 1);
    return clip;
}

// The median time in microseconds of one edit on a fresh timeline of `count` clips.
qint64 timeEdit(int count, bool overwrite)
{
    QList<qint64> times;
    for (int round = 0; round < kRounds; ++round) {
        MultitrackModel model;
        QScopedPointer<Mlt::Producer> clip(colour("red"));
        for (int i = 0; i < count; ++i)
            model.appendClip(0, *clip);
        QScopedPointer<Mlt::Producer> edit(colour("blue"));
        const int position = count / 2 * kClipFrames + kClipFrames / 2;
        QElapsedTimer timer;
        timer.start();
        if (overwrite)
            model.overwrite(0, *edit, position);
        else
            model.insertClip(0, *edit, position, false);
        times << timer.nsecsElapsed() / 1000;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The same for one plain engine insert into a playlist of `count` cuts.
qint64 timeEngineInsert(int count)
{
    QList<qint64> times;
    QScopedPointer<Mlt::Producer> clip(colour("red"));
    for (int round = 0; round < kRounds; ++round) {
        Mlt::Playlist playlist(Mlt::Controller::singleton().profile());
        for (int i = 0; i < count; ++i)
            playlist.append(*clip, 0, kClipFrames - 1);
        QElapsedTimer timer;
        timer.start();
        playlist.insert(*clip, count / 2, 0, kClipFrames - 1);
        times << timer.nsecsElapsed() / 1000;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void print(const char* name, int small, qint64 a, int large, qint64 b, bool goal)
{
    const double ratio = a > 0 ? double(b) / double(a) : 0.0;
    std::printf("%-14s %5d clips: %8lld us   %5d clips: %8lld us   ratio %.2f%s\n", name, small,
                static_cast<long long>(a), large, static_cast<long long>(b), ratio, goal ? " (goal <= 1.5)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int small = argc > 1 ? atoi(argv[1]) : 200;
    const int large = argc > 2 ? atoi(argv[2]) : 2000;
    Mlt::Controller::useHeadless();
    Mlt::Controller::singleton().setProfile("qcif_pal");
    bool within = true;
    for (bool overwrite : {false, true}) {
        const qint64 a = timeEdit(small, overwrite);
        const qint64 b = timeEdit(large, overwrite);
        within = within && b <= 1.5 * a;
        print(overwrite ? "overwrite" : "insert", small, a, large, b, true);
    }
    print("engine insert", small, timeEngineInsert(small), large, timeEngineInsert(large), false);
    return within ? 0 : 1;
}
