// Plays a timeline in the window's player while a seeded driver edits it, for as long as asked.
// Run under a display: xvfb-run -a build/bench/bench_editwhileplaying [--seconds N] [--seed S]
// A crash or a sanitizer report is the finding; the seed given replays the same edits.

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "editstress.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"seconds", "How long to edit.", "seconds", "60"});
    parser.addOption({"seed", "Seed of the edits.", "seed", "1"});
    parser.process(app);
    QTemporaryDir dir;
    KadrionSettings::setAppDataForSession(dir.filePath("appdata"));
    KadrionSettings::singleton().setAskOutputFilter(false);
    MainWindow& window = MainWindow::singleton();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    EditStress stress(dir.path());
    if (!stress.start()) {
        std::fprintf(stderr, "could not make the timeline\n");
        return 1;
    }
    const quint32 seed = parser.value("seed").toUInt();
    const qint64 seconds = parser.value("seconds").toLongLong();
    stress.run(seed, seconds * 1000);
    std::printf("seed %u: %lld steps in %lld s, %d frames shown\n", seed, qlonglong(stress.steps().size()),
                seconds, stress.framesShown());
    Mlt::Controller::singleton().stop();
    Mlt::Controller::singleton().close();
    return 0;
}
