// Times the audio levels of a 10-minute stereo file against one ffmpeg astats pass
// over the same file and prints the ratio (the goal is at most 1.5).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>

#include <Mlt.h>

#include "database.h"
#include "mltcontroller.h"
#include "models/audiolevelstask.h"
#include "settings.h"
#include "testsupport.h"

// Generates a tone file, has ffmpeg decode and measure it in a child process, then runs the levels
// task on the same file inside this process. The two runs follow each other, so they do not
// compete for the processor. The task leaves its result as a property on the producer, whose
// number of values is printed beside the times. The exit code tells only whether the media and the
// ffmpeg pass worked, not whether the goal was met.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    KadrionSettings::setAppDataForSession(dir.filePath("appdata"));
    Mlt::Controller::useHeadless();
    Database::singleton();
    const QString tones = "aevalsrc='0.4*sin(2*PI*440*t)*abs(sin(t))|0.3*sin(2*PI*660*t)*abs(cos(t))':s=48000:d=600";
    const QString file = TestSupport::makeMedia(dir.filePath("ten-minutes.m4a"), {tones}, {"-c:a", "aac"});
    if (file.isEmpty()) {
        std::fprintf(stderr, "could not make the media\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const auto ffmpeg = TestSupport::run("ffmpeg", {"-v", "error", "-i", file, "-af", "astats", "-f", "null", "-"},
                                         600000);
    const double ffmpegMs = clock.elapsed();
    if (ffmpeg.exitCode != 0)
        return 1;

    Mlt::Producer producer(Mlt::Controller::singleton().profile(), file.toUtf8().constData());
    QStandardItemModel rows(1, 1);
    clock.restart();
    AudioLevelsTask::start(producer, nullptr, rows.index(0, 0));
    // The clock has to cover the whole task, so the global pool is drained first; otherwise the
    // levels could still be missing when the property is read.
    QThreadPool::globalInstance()->waitForDone();
    const double levelsMs = clock.elapsed();
    auto levels = static_cast<QVariantList*>(producer.get_data(AudioLevelsTask::kProperty));

    std::printf("ffmpeg astats: %.0f ms\naudio levels: %.0f ms (%d values)\nratio: %.2f (goal <= 1.5)\n", ffmpegMs,
                levelsMs, levels ? int(levels->size()) : 0, levelsMs / ffmpegMs);
    return 0;
}
