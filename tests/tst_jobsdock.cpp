/*
 * Drives the Jobs window of the real main window while the shared queue runs melt exports of
 * generated noise. Tests add a short export that ends by itself or a long one that stays busy,
 * make its row current, then trigger actions or send view signals and compare menus, bars and
 * texts. Window and queue are singletons used by all tests, so cleanup empties the queue, lifts a
 * pause and hides the window. Handlers for modal dialogs and menus are set up before the call that
 * opens them, because that call returns only after they close.
 */
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeView>

#include "dialogs/textviewerdialog.h"
#include "docks/jobsdock.h"
#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

namespace {
// Situations that jobIn can set up. The last two deliberately leave no job to be made current.
enum State { Pending, PendingWhilePaused, Running, FailedWithExitCode, Stopped, NoCurrentRow, NothingEnded };
}
// Allows the enum as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(State)

// The window's Jobs window over real melt exports: a progress bar per row, the
// menu that follows each job's state and the actions it runs.
class TestJobsDock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths of two noise projects written by initTestCase. The out points are last frames, so the
    // short one has 25 frames and the long one 100001, enough to be still running whenever a test
    // looks.
    QString m_short;
    QString m_long;

    static MainWindow& window() { return MainWindow::singleton(); }
    static JobQueue& queue() { return JobQueue::singleton(); }
    static JobsDock* dock() { return window().jobsDock(); }
    static QTreeView* view() { return dock()->findChild<QTreeView*>("treeView"); }

    EncodeJob* exportJob(const QString& target, bool longRender = false) const
    {
        const QString document = TestSupport::renderDocument(longRender ? m_long : m_short, target, "vcodec=\"mpeg4\" an=\"1\"");
        return new EncodeJob(target, document, 25, 1);
    }

    EncodeJob* addExport(const QString& name, bool longRender = false) const
    {
        // The queue returns the base type. What was handed over is an EncodeJob, so the cast
        // holds.
        return static_cast<EncodeJob*>(queue().add(exportJob(m_dir.filePath(name), longRender)));
    }

    static bool waitForEnd(AbstractJob* job)
    {
        QSignalSpy ended(job, &AbstractJob::finished);
        // A job that has already ended sends no further signal, so that case is answered first.
        // Both parts are needed: a pending job is not active either but has not run, and a running
        // one has run but is still active.
        return !job->isActive() && job->ran() ? true : ended.wait(60000);
    }

    static void makeCurrent(AbstractJob* job)
    {
        // A job's row is its position in the queue's list. A job that is no longer listed gives
        // row -1, an invalid index, which leaves no row current.
        view()->setCurrentIndex(queue().index(queue().jobs().indexOf(job), JobQueue::LabelColumn));
    }

    static QStringList texts(const QList<QAction*>& actions)
    {
        QStringList list;
        for (QAction* action : actions)
            list << action->text();
        return list;
    }

    static QProgressBar* bar(int row)
    {
        // Null when the row does not exist or holds no bar, which label relies on.
        return qobject_cast<QProgressBar*>(view()->indexWidget(queue().index(row, JobQueue::LabelColumn)));
    }

    static QLabel* label(int row) { return bar(row) ? bar(row)->findChild<QLabel*>() : nullptr; }

    // Puts a job into the state and makes it current (or none current).
    AbstractJob* jobIn(State state)
    {
        switch (state) {
        // The long export ahead occupies the queue, so the second one stays pending without a
        // pause.
        case Pending: {
            addExport("ahead.mp4", true);
            return addExport("pending.mp4");
        }
        case PendingWhilePaused:
            // The pause stays in force for the rest of the test; cleanup lifts it.
            queue().pause();
            return addExport("paused.mp4");
        case Running: {
            AbstractJob* job = addExport("running.mp4", true);
            return job->waitForStarted(30000) ? job : nullptr;
        }
        case FailedWithExitCode: {
            // The target's folder does not exist, so the export cannot be written and melt exits
            // with an error.
            AbstractJob* job = addExport("no such folder/failed.mp4");
            return waitForEnd(job) ? job : nullptr;
        }
        case Stopped: {
            AbstractJob* job = addExport("stopped.mp4", true);
            // The stop has to meet a child that is running; null tells the caller that the setup
            // failed.
            if (!job->waitForStarted(30000))
                return nullptr;
            job->stop();
            return waitForEnd(job) ? job : nullptr;
        }
        case NoCurrentRow:
            // Null is the expected result here and in the next case, whereas above it means a
            // failed setup. The menu test tells them apart by the state it asked for.
            waitForEnd(addExport("ended.mp4"));
            return nullptr;
        case NothingEnded:
            queue().pause();
            addExport("waiting.mp4");
            return nullptr;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        m_short = TestSupport::meltProject(m_dir.filePath("short.mlt"), {"-profile", "quarter_pal", "noise:", "out=24"});
        m_long = TestSupport::meltProject(m_dir.filePath("long.mlt"), {"-profile", "quarter_pal", "noise:", "out=100000"});
        QVERIFY(!m_short.isEmpty() && !m_long.isEmpty());
        QVERIFY(dock());
        QVERIFY(!dock()->isVisible());
    }

    void cleanupTestCase()
    {
        // No consumer thread may outlive the engine's clean-up at exit.
        Mlt::Controller::singleton().stop();
        Mlt::Controller::singleton().close();
    }

    void cleanup()
    {
        // The queue is emptied before it is resumed; the other way round, resuming would start the
        // jobs left pending.
        queue().cleanup();
        queue().resume();
        dock()->hide();
    }

    void theJobsActionShowsTheWindowModallyAndEscapeClosesIt()
    {
        QAction* action = window().findChild<QAction*>("actionJobs");
        QVERIFY(action);
        bool shown = false;
        bool modal = false;
        // Set up before the trigger, since the action shows the window modally and returns only
        // when it is closed.
        TestSupport::answerNext<JobsDock>([&modal](JobsDock* dialog) {
            modal = dialog->isModal();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }, &shown);
        action->trigger();
        QVERIFY(shown);
        QVERIFY(modal);
        QVERIFY(!dock()->isVisible());
        QCOMPARE(dock()->captionLabel()->text(), QString("Jobs"));
        // The window is closed by now, so plain visibility would be false for all its children.
        // Asking relative to the window tells which buttons would appear in it.
        QVERIFY(!dock()->findChild<QWidget*>("pauseButton")->isVisibleTo(dock()));
        QVERIFY(!dock()->findChild<QWidget*>("cleanButton")->isVisibleTo(dock()));
        QVERIFY(dock()->findChild<QWidget*>("menuButton")->isVisibleTo(dock()));
    }

    // With jobs listed the user's keys go where the focus is; Escape there closes the
    // window, and so does its close button.
    void escapeAtTheFocusAndTheCloseButtonCloseTheWindow_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }

    void escapeAtTheFocusAndTheCloseButtonCloseTheWindow()
    {
        QFETCH(bool, escape);
        waitForEnd(addExport("listed.mp4"));
        makeCurrent(queue().jobs().first());
        QAction* action = window().findChild<QAction*>("actionJobs");
        bool shown = false;
        bool closeShown = false;
        TestSupport::answerNext<JobsDock>([&](JobsDock* dialog) {
            // Has to be read while the window is open; once it is closed the button counts as
            // hidden.
            closeShown = dialog->closeButton()->isVisible();
            if (escape) {
                // The key goes to the widget that would get it from a user, such as the list,
                // which might handle Escape itself. If the focus lies outside the window, the
                // window gets the key directly.
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
            } else {
                dialog->closeButton()->click();
            }
        }, &shown);
        action->trigger();
        QVERIFY(shown);
        QVERIFY(!dock()->isVisible());
        QVERIFY(closeShown);
    }

    // Without the Jobs window open, the window's status bar shows the running job's
    // progress, and nothing once it ended.
    void theWindowsStatusBarShowsTheRunningJob()
    {
        // Hides the helper of the same name in this function: this is the bar in the main window's
        // status bar, not one in a row.
        auto* bar = window().statusBar()->findChild<QProgressBar*>("jobsProgressBar");
        QVERIFY(bar);
        QVERIFY(bar->isHidden());
        QVERIFY(!dock()->isVisible());
        AbstractJob* job = addExport("progress.mp4", true);
        // The long export keeps the bar in view, and a value above 0 shows that real progress has
        // come through.
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isHidden() && bar->value() > 0, 30000);
        QVERIFY2(bar->text() == QString("progress.mp4 %1%").arg(bar->value()), qPrintable(bar->text()));
        job->stop();
        QVERIFY(waitForEnd(job));
        QVERIFY(bar->isHidden());
    }

    void eachRowShowsItsProgressUpToTheEnd()
    {
        AbstractJob* done = addExport("done.mp4");
        // Waits behind the first export, so the two rows end one after the other, one with success
        // and one with failure.
        AbstractJob* failed = addExport("no such folder/failed.mp4");
        QVERIFY(waitForEnd(done));
        QVERIFY(waitForEnd(failed));
        QVERIFY(bar(0) && bar(1));
        QCOMPARE(bar(0)->minimum(), 0);
        QCOMPARE(bar(0)->maximum(), 100);
        QVERIFY(!bar(0)->isTextVisible());
        QCOMPARE(bar(0)->value(), 100);
        QVERIFY2(bar(1)->value() < 100, "a failed job's bar stays where it was");
        QCOMPARE(label(0)->toolTip(), done->label());
    }

    void aLongLabelIsElidedInTheMiddleAndWideningShowsMore()
    {
        // The export never starts, so the deep folder does not need to exist; only its long label
        // matters.
        queue().pause();
        const QString name = "a/very/deep/folder/structure/that/goes/on/and/on/for/a/while/"
                             "before/it/reaches/the/file/named/final export.mp4";
        const QString deep = addExport(name)->objectName();
        dock()->show();
        QVERIFY(QTest::qWaitForWindowExposed(dock()));
        QCOMPARE(label(0)->toolTip(), deep);
        // The text is fitted once the layout is done, hence the retry. The start and the file name
        // must both survive, with the ellipsis character U+2026 between them.
        QTRY_VERIFY2(label(0)->text().startsWith(deep.left(12)), qPrintable(label(0)->text()));
        const QString narrow = label(0)->text();
        QVERIFY2(narrow.contains(QChar(0x2026)), qPrintable(narrow));
        QVERIFY(narrow.endsWith("export.mp4"));
        dock()->resize(dock()->width() + 300, dock()->height());
        // The extra 300 pixels must go to the text, so fewer characters are left out than before.
        QTRY_VERIFY(label(0)->text().size() > narrow.size());
        TestSupport::screenshot(dock(), "jobs-window");
    }

    void theMenuFollowsTheJobState_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QStringList>("menu");
        // Offered for a job that ran to an exit, even one with an error code, but not for one the
        // user stopped. Run appears only for a stopped job or for a pending one while the queue is
        // paused.
        const QStringList success {"Open", "Show In Folder", "Measure Video Quality...", "Set Equirectangular..."};
        QTest::newRow("pending") << Pending << QStringList {"Remove", "View XML"};
        QTest::newRow("pending while paused") << PendingWhilePaused << QStringList {"Run", "Remove", "View XML"};
        QTest::newRow("running") << Running << QStringList {"Stop This Job", "View Log", "View XML"};
        QTest::newRow("failed with an exit code")
            << FailedWithExitCode << success + QStringList {"Remove", "View Log", "View XML", "Remove Finished"};
        QTest::newRow("stopped") << Stopped << QStringList {"Run", "Remove", "View Log", "View XML", "Remove Finished"};
        QTest::newRow("no current row") << NoCurrentRow << QStringList {"Remove Finished"};
        QTest::newRow("nothing ended") << NothingEnded << QStringList {};
    }

    void theMenuFollowsTheJobState()
    {
        QFETCH(State, state);
        QFETCH(QStringList, menu);
        AbstractJob* job = jobIn(state);
        const bool wantsJob = state != NoCurrentRow && state != NothingEnded;
        QCOMPARE(job != nullptr, wantsJob);
        if (job)
            makeCurrent(job);
        else
            view()->setCurrentIndex(QModelIndex());
        // Compares the order as well as the set of actions.
        QCOMPARE(texts(dock()->menuActions()), menu);
    }

    void rightClickRunsTheMenuWhereTheClickWas()
    {
        AbstractJob* job = jobIn(Stopped);
        QVERIFY(job);
        makeCurrent(job);
        dock()->show();
        QVERIFY(QTest::qWaitForWindowExposed(dock()));
        QStringList shown;
        QPoint at;
        // The menu runs its own event loop inside the signal sent below, so the timer must be
        // armed first. It notes the entries and the place, then closes the menu, which lets the
        // sending line return.
        QTimer::singleShot(200, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = texts(menu->actions());
                at = menu->pos();
                menu->close();
            }
        });
        const QPoint click(30, 5);
        emit view()->customContextMenuRequested(click);
        QCOMPARE(shown, texts(dock()->menuActions()));
        // The click is given in the coordinates of the view's viewport, not of the view with its
        // header.
        QCOMPARE(at, view()->viewport()->mapToGlobal(click));
    }

    void doubleClickOpensOnlyAJobThatEnded()
    {
        AbstractJob* running = addExport("busy.mp4", true);
        AbstractJob* pending = addExport("queued.mp4");
        QVERIFY(running->waitForStarted(30000));
        // Opening a job's result would change the resource the player has loaded, so an unchanged
        // one proves that nothing was opened.
        const QString before = Mlt::Controller::singleton().resource();
        for (AbstractJob* job : {running, pending})
            emit view()->doubleClicked(queue().index(queue().jobs().indexOf(job), JobQueue::StatusColumn));
        QCOMPARE(Mlt::Controller::singleton().resource(), before);
        // Row 0 is the long export; removing it lets the pending one run and end.
        queue().remove(queue().index(0, 0));
        QVERIFY(waitForEnd(pending));
        emit view()->doubleClicked(queue().index(queue().jobs().indexOf(pending), JobQueue::StatusColumn));
        // The same double click now loads the export's target, whose path is the job's object
        // name. Loading may take a moment, hence the retry.
        QTRY_COMPARE(Mlt::Controller::singleton().resource(), pending->objectName());
    }

    void jobActionsWorkOnTheCurrentJob()
    {
        AbstractJob* stopped = jobIn(Stopped);
        QVERIFY(stopped);
        makeCurrent(stopped);
        QString shownLog;
        // Reads the viewer while it is open and then rejects it; without that the trigger below
        // would not return.
        TestSupport::answerNext<TextViewerDialog>([&shownLog](TextViewerDialog* viewer) {
            shownLog = viewer->windowTitle() + '\n' + viewer->text();
            viewer->reject();
        });
        dock()->findChild<QAction*>("actionViewLog")->trigger();
        QCOMPARE(shownLog, "Job Log\n" + stopped->log());

        // Acts on the current row, which is still the stopped job, and runs that same job again
        // instead of adding a copy.
        dock()->findChild<QAction*>("actionRun")->trigger();
        QVERIFY(stopped->waitForStarted(30000));
        QVERIFY(dock()->menuActions().contains(dock()->findChild<QAction*>("actionStopJob")));
        dock()->findChild<QAction*>("actionStopJob")->trigger();
        QVERIFY(waitForEnd(stopped));
        QVERIFY(stopped->stopped());

        AbstractJob* ended = addExport("finished.mp4");
        AbstractJob* waiting = nullptr;
        QVERIFY(waitForEnd(ended));
        // Keeps the next export pending, so that removing the finished jobs takes out the two that
        // ended and leaves this one.
        queue().pause();
        waiting = addExport("waiting.mp4");
        dock()->findChild<QAction*>("actionRemoveFinished")->trigger();
        QCOMPARE(queue().jobs(), QList<AbstractJob*> {waiting});
        // The remaining job has moved up to row 0, so it is made current again before Remove acts
        // on it.
        makeCurrent(waiting);
        dock()->findChild<QAction*>("actionRemove")->trigger();
        QCOMPARE(queue().rowCount(), 0);
    }
};

QTEST_MAIN(TestJobsDock)
#include "tst_jobsdock.moc"
