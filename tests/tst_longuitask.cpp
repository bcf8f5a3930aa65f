/*
 * Drives a progress dialog for long tasks and a dialog of checkable entries through real events
 * and simulated input, then compares the visible result. Dialogs live on each test's stack, so
 * what can leak from one test to the next is LongUiTask's static state: the current task and the
 * default parent. The wait tests run work on another thread while timers on the test's thread
 * record what happens meanwhile. Data-driven tests take their rows from the slot of the same name
 * ending in _data.
 */
#include <QtTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>

#include "dialogs/listselectiondialog.h"
#include "dialogs/longuitask.h"

// The long-task progress dialog and the tick-list dialog, offscreen.
class TestLongUiTask : public QObject
{
    Q_OBJECT

    static QListWidget* listOf(ListSelectionDialog& dialog)
    {
        // The lookup goes by object name and gives null if the list is renamed; listDialogForm
        // checks for that, the other tests use the pointer directly.
        return dialog.findChild<QListWidget*>("listWidget");
    }

private slots:
    void taskIsModalBusyWithoutCancel()
    {
        LongUiTask task("Open Files");
        QCOMPARE(task.windowTitle(), QString("Open Files"));
        QCOMPARE(task.labelText(), QString("Open Files"));
        QCOMPARE(task.windowModality(), Qt::ApplicationModal);
        // In milliseconds; the two tests about showing early and late rest on this delay.
        QCOMPARE(task.minimumDuration(), 2000);
        // Minimum and maximum both 0 make a Qt progress bar show a busy indicator instead of a
        // percentage.
        QCOMPARE(task.minimum(), 0);
        QCOMPARE(task.maximum(), 0);
        QVERIFY(!task.findChild<QPushButton*>());
        QCOMPARE(LongUiTask::current(), &task);
    }

    void defaultParentIsUsed()
    {
        QMainWindow window;
        LongUiTask::setDefaultParent(&window);
        {
            // The block ends this task before orphan is made, so orphan is built with no other
            // task alive.
            LongUiTask task("Moving Files");
            QCOMPARE(task.parentWidget(), &window);
        }
        // The default parent is static and window is local: left set, it would dangle for the
        // tests that follow.
        LongUiTask::setDefaultParent(nullptr);
        LongUiTask orphan("Moving Files");
        QVERIFY(!orphan.parentWidget());
    }

    void shortOperationNeverShows()
    {
        LongUiTask task("Add Files");
        // Twenty rounds of 20 ms take about 400 ms, well below the 2000 ms after which the dialog
        // may appear.
        for (int i = 0; i < 20; ++i) {
            task.updateProgress(QString("file %1").arg(i), i, 20);
            QThread::msleep(20);
            QVERIFY(!task.isVisible());
        }
    }

    void progressRange_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maximum");
        // The position counts from 0, so the maximum is count - 1: with 5 items the last one, 4,
        // fills the bar. A count of 0 returns to the busy range 0 to 0.
        QTest::newRow("first of five") << 0 << 5 << 4;
        QTest::newRow("third of five") << 2 << 5 << 4;
        QTest::newRow("busy again") << 0 << 0 << 0;
    }
    void progressRange()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, maximum);
        LongUiTask task("Append to Timeline");
        task.updateProgress("Appending", current, count);
        QCOMPARE(task.labelText(), QString("Appending"));
        QCOMPARE(task.minimum(), 0);
        QCOMPARE(task.maximum(), maximum);
        QCOMPARE(task.value(), current);
    }

    void waitReturnsResultAndKeepsEventsRunning()
    {
        LongUiTask task("Generate Slideshow");
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        // Ticks arrive only if wait() keeps this thread's event loop turning. In 600 ms about 12
        // are due; asking for 3 leaves room for a slow machine.
        timer.start(50);
        QFuture<int> future = QtConcurrent::run([] {
            QThread::msleep(600);
            return 42;
        });
        QCOMPARE(task.wait("Generating", future), 42);
        QVERIFY(future.isFinished());
        QCOMPARE(task.labelText(), QString("Generating"));
        QCOMPARE(task.maximum(), 0);
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(!task.isVisible());

        // A future without a result has nothing to compare, so only its end is checked.
        QFuture<void> nothing = QtConcurrent::run([] { QThread::msleep(150); });
        task.wait("Preparing", nothing);
        QVERIFY(nothing.isFinished());
    }

    void longWaitShowsDialogAfterTwoSeconds()
    {
        LongUiTask task("Turn Proxy On");
        QElapsedTimer clock;
        clock.start();
        bool shownEarly = false;
        qint64 shownAt = -1;
        // Written on this thread and read by the worker, hence atomic; the release and acquire
        // pair makes the store visible there.
        QAtomicInt shown = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            if (task.isVisible() && shownAt < 0) {
                shownAt = clock.elapsed();
                shown.storeRelease(1);
            }
            // The limit sits 100 ms below the 2000 ms delay because the clock starts slightly
            // after the task was built.
            if (task.isVisible() && clock.elapsed() < 1900)
                shownEarly = true;
        });
        probe.start(50);
        // The work lasts until the dialog has shown, however late a loaded machine shows it.
        QFuture<bool> future = QtConcurrent::run([&shown] {
            QElapsedTimer working;
            working.start();
            // The 60 second cap ends the work even if the dialog stays hidden, so the test fails
            // at its last check instead of hanging.
            while (!shown.loadAcquire() && working.elapsed() < 60000)
                QThread::msleep(20);
            return true;
        });
        QVERIFY(task.wait("Converting", future));
        QVERIFY(!shownEarly);
        QVERIFY2(shownAt >= 0, "the dialog never showed");
    }

    void cancelHidesCurrentOnly()
    {
        LongUiTask::cancel(); // nothing current: nothing happens
        LongUiTask outer("Outer");
        outer.show();
        {
            LongUiTask inner("Inner");
            // An explicit show() skips the two second delay.
            inner.show();
            QCOMPARE(LongUiTask::current(), &inner);
            LongUiTask::cancel();
            QVERIFY(!inner.isVisible());
            QVERIFY(inner.wasCanceled());
            QVERIFY(outer.isVisible());
        }
        // The inner task's end cleared the pointer: the outer one stays.
        QVERIFY(!LongUiTask::current());
        LongUiTask::cancel();
        QVERIFY(outer.isVisible());
        QVERIFY(!outer.wasCanceled());
    }

    void listDialogForm()
    {
        ListSelectionDialog dialog({"b", "a"});
        QCOMPARE(dialog.objectName(), QString("ListSelectionDialog"));
        QCOMPARE(dialog.windowTitle(), QString("Dialog"));
        auto list = listOf(dialog);
        QVERIFY(list);
        QVERIFY(list->alternatingRowColors());
        QCOMPARE(list->spacing(), 4);
        QVERIFY(list->isSortingEnabled());
        auto buttons = dialog.buttonBox();
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Sorting puts "a" at row 0. The comparison is exact, so an extra flag such as editable
        // would fail as well.
        const auto flags = list->item(0)->flags();
        QCOMPARE(flags, Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(accepted.count(), 1);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        buttons->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(rejected.count(), 1);
    }

    void entriesAreSorted()
    {
        ListSelectionDialog dialog({"hevc_nvenc", "h264_vaapi", "av1_qsv", "h264_nvenc"});
        auto list = listOf(dialog);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown, QStringList({"av1_qsv", "h264_nvenc", "h264_vaapi", "hevc_nvenc"}));
        QVERIFY(dialog.checkedItems().isEmpty());
        // Unknown names are ignored and case counts, so "H264_VAAPI" ticks nothing. The result
        // follows the list's order, not the order of the request.
        dialog.checkItems({"hevc_nvenc", "av1_qsv", "missing", "H264_VAAPI"});
        QCOMPARE(dialog.checkedItems(), QStringList({"av1_qsv", "hevc_nvenc"}));
    }

    void checkItemsWithoutMatchChangesNothing()
    {
        ListSelectionDialog dialog({"one", "two"});
        dialog.checkItems({"two"});
        // A different case and a mere prefix are no match, and the earlier tick on "two" stays.
        dialog.checkItems({"three", "One", "tw"});
        QCOMPARE(dialog.checkedItems(), QStringList({"two"}));
    }

    void activationTogglesOnce_data()
    {
        QTest::addColumn<int>("items");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("seven") << 7;
    }
    void activationTogglesOnce()
    {
        QFETCH(int, items);
        QStringList texts;
        for (int i = 0; i < items; ++i)
            texts << QString("mode %1").arg(i);
        ListSelectionDialog dialog(texts);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto list = listOf(dialog);
        auto item = list->item(items - 1);
        // Return acts on the current item, so the key press further down needs this.
        list->setCurrentItem(item);
        list->setFocus();

        // The middle of the row lies away from the check box, which would toggle by itself when
        // clicked.
        const QPoint centre = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        // The click and the double click together must leave one toggle; a handler connected twice
        // would switch the item back to unchecked.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(item->checkState(), Qt::Checked);
        emit list->itemActivated(item);
        QCOMPARE(item->checkState(), Qt::Unchecked);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(item->checkState(), Qt::Checked);
        QCOMPARE(dialog.checkedItems(), QStringList({texts.last()}));
    }

    void partlyCheckedBecomesChecked()
    {
        ListSelectionDialog dialog({"a"});
        auto item = listOf(dialog)->item(0);
        // Toggling leads to checked from any state but checked, so a partial tick is completed
        // rather than removed.
        item->setCheckState(Qt::PartiallyChecked);
        dialog.onItemActivated(item);
        QCOMPARE(item->checkState(), Qt::Checked);
        // A null item must be ignored; passing here means not crashing.
        dialog.onItemActivated(nullptr);
    }
};

QTEST_MAIN(TestLongUiTask)
#include "tst_longuitask.moc"
