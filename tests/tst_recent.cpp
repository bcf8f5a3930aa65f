/*
 * Covers the recent-files dock, the panel of recent projects and the search field with a clear
 * button. The dock and panel work from the list held in the settings singleton, so init empties it
 * before each test and the tests compare it with the shown rows. The dock's view can be narrowed
 * by a search, which makes view rows differ from model rows. Entries show the file name, while the
 * tooltip carries the path.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "docks/recentdock.h"
#include "settings.h"
#include "widgets/lineeditclear.h"
#include "widgets/recentprojects_wd.h"

// The Recent window, the recent-projects panel and the clearable search field.
namespace {

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Reads the display text in row order, so it serves both the dock's full model and its filtered
// proxy.
QStringList shownNames(QAbstractItemModel* model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QListView* listOf(QWidget* widget)
{
    return widget->findChild<QListView*>(QStringLiteral("listWidget"));
}

// The row counts in the view's own model, which means among the shown entries when a search is
// active.
void select(QListView* view, int row)
{
    view->setCurrentIndex(view->model()->index(row, 0));
}

} // namespace

class TestRecent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The settings object outlives each test, so entries left by one would otherwise appear in
        // the next.
        settings().setRecent(QStringList());
    }

    void addingKeepsTheHundredNewestOnceEach()
    {
        RecentDock dock;
        // These 101 additions exceed the limit by one, so clip0, the oldest, drops out and clip100
        // down to clip1 remain. Adding clip50 again moves it to the front without raising the
        // count above 100.
        for (int i = 0; i < 101; ++i)
            dock.add(QStringLiteral("/videos/clip%1.mp4").arg(i));
        dock.add(QStringLiteral("/videos/clip50.mp4"));
        const QStringList stored = settings().recent();
        QCOMPARE(stored.size(), 100);
        QCOMPARE(stored.first(), QString("/videos/clip50.mp4"));
        QCOMPARE(stored.count("/videos/clip50.mp4"), 1);
        QVERIFY(!stored.contains("/videos/clip0.mp4"));
        QCOMPARE(dock.model()->rowCount(), 100);
        QCOMPARE(shownNames(dock.model()).first(), QString("clip50.mp4"));
    }

    void temporaryFilesAreNeverListed()
    {
        RecentDock dock;
        // A path under the temporary folder must reach neither the stored list nor the model.
        dock.add(QDir(QDir::tempPath()).filePath("scratch.mlt"));
        QVERIFY(settings().recent().isEmpty());
        QCOMPARE(dock.model()->rowCount(), 0);
    }

    void slashBeforeDriveIsRepairedAndStored()
    {
        // Only a slash in front of a drive letter is dropped; "/home/me/b.mlt" keeps its own. The
        // repaired list is also written back, so the settings match what the dock shows.
        settings().setRecent({"/D:/clips/a.mp4", "/home/me/b.mlt", "/C:/c.mlt"});
        RecentDock dock;
        const QStringList expected = {"D:/clips/a.mp4", "/home/me/b.mlt", "C:/c.mlt"};
        QCOMPARE(dock.recent(), expected);
        QCOMPARE(settings().recent(), expected);
    }

    // Qt Test runs the function of the same name once for each row here, with init before each
    // run. The keys travel as int and are cast back for the key click.
    void deleteAndBackspaceRemoveTheSelectedRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }

    void deleteAndBackspaceRemoveTheSelectedRow()
    {
        QFETCH(int, key);
        RecentDock dock;
        dock.add("/v/one.mlt");
        dock.add("/v/two.mlt");
        dock.add("/v/three.mlt");
        QSignalSpy deleted(&dock, &RecentDock::deleted);
        QListView* view = listOf(&dock);
        // The newest entry comes first, so after these additions row 1 is "two.mlt".
        select(view, 1);
        QTest::keyClick(view, Qt::Key(key));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toString(), QString("/v/two.mlt"));
        QCOMPARE(settings().recent(), QStringList({"/v/three.mlt", "/v/one.mlt"}));
        QCOMPARE(shownNames(dock.model()), QStringList({"three.mlt", "one.mlt"}));
    }

    void deleteWithAFilterTakesTheHighlightedEntry()
    {
        RecentDock dock;
        dock.add("/v/alpha.mlt");
        dock.add("/v/beta.mlt");
        dock.add("/v/Gamma.mlt");
        auto search = dock.findChild<QLineEdit*>("lineEdit");
        // The full list is Gamma, beta, alpha, so the match sits at row 0 in the view but row 2 in
        // the model. Deleting without mapping the index back to the model would remove Gamma
        // instead. The capitals also show that case is ignored.
        search->setText("ALP");
        QCOMPARE(shownNames(dock.proxyModel()), QStringList({"alpha.mlt"}));
        select(listOf(&dock), 0);
        QTest::keyClick(listOf(&dock), Qt::Key_Delete);
        QCOMPARE(settings().recent(), QStringList({"/v/Gamma.mlt", "/v/beta.mlt"}));
    }

    void deleteWithoutCurrentEntryDoesNothing()
    {
        RecentDock dock;
        dock.add("/v/one.mlt");
        QSignalSpy deleted(&dock, &RecentDock::deleted);
        // Clears the current index explicitly, in case the view picked one when the entry was
        // added.
        listOf(&dock)->setCurrentIndex(QModelIndex());
        QTest::keyClick(listOf(&dock), Qt::Key_Delete);
        QCOMPARE(deleted.size(), 0);
        QCOMPARE(settings().recent().size(), 1);
    }

    void searchMatchesTheFileNameOnly()
    {
        RecentDock dock;
        dock.add("/projects/wedding/cut.mlt");
        dock.add("/projects/holiday.mlt");
        // This word occurs only in a folder name, so it must match nothing.
        dock.findChild<QLineEdit*>("lineEdit")->setText("wedding");
        QCOMPARE(dock.proxyModel()->rowCount(), 0);
        dock.findChild<QLineEdit*>("lineEdit")->setText("HOLI");
        QCOMPARE(shownNames(dock.proxyModel()), QStringList({"holiday.mlt"}));
    }

    void activationEmitsThePathAndClearsTheCurrentEntry()
    {
        RecentDock dock;
        dock.add("/v/one.mlt");
        QSignalSpy activated(&dock, &RecentDock::itemActivated);
        QListView* view = listOf(&dock);
        select(view, 0);
        // Emitting the signal directly avoids depending on whether the platform activates items by
        // single or double click.
        emit view->activated(view->currentIndex());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toString(), QDir::toNativeSeparators("/v/one.mlt"));
        // The current entry is dropped once the path has been passed on.
        QVERIFY(!view->currentIndex().isValid());
    }

    void removeTakesTheRowOfThatPathNotANamesake()
    {
        RecentDock dock;
        dock.add("/a/clip.mp4");
        dock.add("/b/clip.mp4");
        // Both entries show "clip.mp4", so the full path has to decide which row goes; the tooltip
        // then proves that the one from /b remains.
        QCOMPARE(dock.remove("/a/clip.mp4"), QString("clip.mp4"));
        QCOMPARE(dock.model()->rowCount(), 1);
        QCOMPARE(dock.model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                 QDir::toNativeSeparators("/b/clip.mp4"));
        // An unknown path still returns its file name, but the model loses no row.
        QCOMPARE(dock.remove("/nowhere/else.mp4"), QString("else.mp4"));
        QCOMPARE(dock.model()->rowCount(), 1);
    }

    void escapeClosesTheWindow()
    {
        RecentDock dock;
        dock.show();
        // The dock has to be on screen first, or the final visibility check would pass without the
        // key doing anything.
        QVERIFY(QTest::qWaitForWindowExposed(&dock));
        QTest::keyClick(&dock, Qt::Key_Escape);
        QVERIFY(!dock.isVisible());
    }

    void projectsPanelListsOnlyProjects()
    {
        settings().setRecent({"/v/a.mlt", "/v/b.mp4", "/v/c.MLT", "/v/d.mlt"});
        RecentProjectsWd panel;
        panel.show();
        // The suffix is compared with regard to case: "c.MLT" is left out along with the video,
        // and the order of the rest is kept.
        QCOMPARE(shownNames(panel.model()), QStringList({"a.mlt", "d.mlt"}));
        QCOMPARE(panel.model()->index(0, 0).data(Qt::ToolTipRole).toString(), QDir::toNativeSeparators("/v/a.mlt"));
    }

    void projectsPanelOpensEachDoubleClickedProjectOnceAfterTheDelay()
    {
        settings().setRecent({"/v/a.mlt", "/v/b.mlt"});
        RecentProjectsWd panel;
        panel.show();
        QSignalSpy open(&panel, &RecentProjectsWd::openRequested);
        // When each open comes, from before the clicks: a loaded machine may come late, never early.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> openedAfter;
        // The panel is the context object, so this connection ends with it; the lambda captures
        // local variables by reference.
        connect(&panel, &RecentProjectsWd::openRequested, &panel, [&] { openedAfter << clock.elapsed(); });
        // Calling the slot directly needs no mouse events. The two quick calls must both be
        // remembered, since the second may not replace the first, and the invalid index must add
        // nothing.
        panel.on_recentListView_doubleClicked(panel.model()->index(0, 0));
        panel.on_recentListView_doubleClicked(panel.model()->index(1, 0));
        panel.on_recentListView_doubleClicked(QModelIndex());
        // Returns as soon as two opens have arrived; the long limit only matters on a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(open.size(), 2, 20000);
        for (qint64 after : openedAfter)
            QVERIFY2(after >= RecentProjectsWd::kOpenDelayMs, qPrintable(QString::number(after)));
        QCOMPARE(open.at(0).first().toString(), QString("/v/a.mlt"));
        QCOMPARE(open.at(1).first().toString(), QString("/v/b.mlt"));
        // A negative check: no open may come again.
        QTest::qWait(RecentProjectsWd::kOpenDelayMs);
        QCOMPARE(open.size(), 2);
    }

    void clearButtonFollowsTheText()
    {
        LineEditClear edit;
        edit.resize(200, 30);
        edit.show();
        QVERIFY(!edit.clearButton()->isVisible());
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(edit.clearButton()->isVisible());
        const QRect button = edit.clearButton()->geometry();
        QVERIFY(button.right() <= edit.rect().right());
        // One pixel of tolerance absorbs the rounding of the centre when the button and field
        // heights differ in parity.
        QVERIFY(qAbs(button.center().y() - edit.rect().center().y()) <= 1);
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        // A click has to empty the field in a single change, so listeners hear textChanged once,
        // and the button then hides itself again.
        QTest::mouseClick(edit.clearButton(), Qt::LeftButton);
        QVERIFY(edit.text().isEmpty());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!edit.clearButton()->isVisible());
    }
};

// The macro supplies main with an application object, which the widgets here need before they can
// be constructed. The moc output is included after it because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestRecent)
#include "tst_recent.moc"
