// Times of a clip XML playlist of many one-frame entries pasted at the end of a
// track through the timeline's own road (the clipboard, then the dock's append),
// and of its undo and redo, the text of the timeline and its autosave copy, the
// copy and the check of the clip's text, the longest time the window did not
// answer during the paste, and a second paste cancelled once most of its
// entries went in; with --edit-paste also the same clip through Edit > Paste at
// the playhead (before the first clip), and its undo; with --own-producers each
// entry of the clip has a producer of its own.
// Run under a display: xvfb-run -a build/bench/bench_clipxmlappend [--edit-paste] [--own-producers] [counts...]
// (default 1000 2000 4000 8000; the long paste the window must stay usable through is 20000).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>

#include <cstdio>

#include <Mlt.h>

#include "dialogs/longuitask.h"
#include "docks/timelinedock.h"
#include "foreignclipxml.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

namespace {

template <typename Step>
qint64 timed(Step step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    KadrionSettings::setAppDataForSession(dir.path());
    MainWindow& window = MainWindow::singleton();
    window.resize(1600, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    TimelineDock& dock = *window.timelineDock();
    MultitrackModel& model = *dock.model();
    QUndoStack& stack = *window.undoStack();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    QList<int> counts;
    bool editPaste = false;
    bool ownProducers = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--edit-paste")
            editPaste = true;
        else if (QByteArray(argv[i]) == "--own-producers")
            ownProducers = true;
        else
            counts << QByteArray(argv[i]).toInt();
    }
    if (counts.isEmpty())
        counts = {1000, 2000, 4000, 8000};
    for (int count : qAsConst(counts)) {
        if (model.tractor())
            model.close();
        stack.clear();
        model.addVideoTrack();
        Mlt::Producer clip(mlt.profile(), "color", "blue");
        clip.set_in_and_out(0, 9);
        model.appendClip(0, clip, false);
        stack.clear();
        const QString text = TestSupport::manyEntriesXml(count, ownProducers);
        const qint64 copy = timed([&] { QApplication::clipboard()->setText(text); });
        QElapsedTimer wait;
        wait.start();
        while (!(window.sourceUpdatedAt() < window.clipboardUpdatedAt()) && wait.elapsed() < 5000)
            QTest::qWait(10);
        const qint64 check = timed([&] { ForeignClipXml::checked(QApplication::clipboard()->text()); });
        TestSupport::EventLoopGaps gaps;
        const qint64 append = timed([&] { dock.append(0); });
        const qint64 appendGap = gaps.longestMs();
        const qint64 settle = timed([] { QTest::qWait(200); }) - 200;
        std::printf("%6d entries: copy %5lld ms, check %5lld ms, append %6lld ms (rows %d, longest gap %lld ms, then %lld ms of events)",
                    count, copy, check, append, model.rowCount(model.index(0)), appendGap, settle);
        std::fflush(stdout);
        const qint64 timelineText = timed([&] { mlt.XML(model.tractor()); });
        // The copy the paste's end started must be done, or this one waits for the next tick.
        QThreadPool::globalInstance()->waitForDone();
        const qint64 autosave = timed([&] { QMetaObject::invokeMethod(&window, "onAutosaveTimeout", Qt::DirectConnection); });
        std::printf("  timeline text %5lld ms, autosave copy %5lld ms", timelineText, autosave);
        const qint64 undo = timed([&] { stack.undo(); });
        std::printf("  undo %6lld ms", undo);
        std::fflush(stdout);
        const qint64 redo = timed([&] { stack.redo(); });
        std::printf("  redo %6lld ms\n", redo);
        std::fflush(stdout);
        stack.undo();
        // The same paste again, cancelled once four fifths of its entries are in.
        QElapsedTimer sinceCancel;
        QTimer watching;
        QObject::connect(&watching, &QTimer::timeout, [&] {
            LongUiTask* task = LongUiTask::current();
            if (sinceCancel.isValid() || !task || !task->isVisible() || task->value() < count * 4 / 5)
                return;
            if (auto cancel = task->findChild<QAbstractButton*>()) {
                sinceCancel.start();
                cancel->click();
            }
        });
        watching.start(20);
        gaps.restart();
        const qint64 cancelled = timed([&] { dock.append(0); });
        watching.stop();
        std::printf("        cancelled paste %6lld ms, of it %6lld ms after the cancel (rows %d, longest gap %lld ms)\n",
                    cancelled, sinceCancel.isValid() ? sinceCancel.elapsed() : -1, model.rowCount(model.index(0)),
                    gaps.longestMs());
        std::fflush(stdout);
        if (!editPaste)
            continue;
        // Edit > Paste puts the clip in at the playhead instead.
        dock.setPosition(0);
        gaps.restart();
        const qint64 pasted = timed([&] { window.findChild<QAction*>("actionPaste")->trigger(); });
        std::printf("        Edit > Paste %6lld ms (rows %d, longest gap %lld ms)", pasted,
                    model.rowCount(model.index(0)), gaps.longestMs());
        std::fflush(stdout);
        const qint64 pasteUndo = timed([&] { stack.undo(); });
        std::printf("  undo %6lld ms\n", pasteUndo);
        std::fflush(stdout);
    }
    mlt.stop();
    return 0;
}
