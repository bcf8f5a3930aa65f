/*
 * Opens the one main window maximised and photographs its start page, recent window and left top
 * dock pages. The images are not compared with stored ones: a count of distinct colours tells a
 * drawn page from a blank one. The tests share the window singleton, so what one leaves open or
 * selected is still there for the next.
 */
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "docks/lefttopdock.h"
#include "docks/recentdock.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/newprojectfolder.h"

// The shell's pages on a real display with the real video widget, photographed.
class TestShellScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Stored before this test first asks for the main window; recentWindowShowsItsEntries
        // relies on there being exactly three entries.
        KadrionSettings::singleton().setRecent({QDir::home().filePath("films/wedding.mlt"),
                                                QDir::home().filePath("films/holiday.mlt"),
                                                QDir::home().filePath("clips/beach.mp4")});
        MainWindow::singleton().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&MainWindow::singleton()));
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void startPageIsDrawnInTheWindow()
    {
        NewProjectFolder* page = MainWindow::singleton().player()->startPage();
        QTRY_VERIFY(page->isVisible());
        QVERIFY(page->width() > 300);
        const QImage shot = TestSupport::screenshot(page, "start-page");
        QVERIFY(TestSupport::colourCount(shot) > 20);
        QVERIFY(TestSupport::colourCount(TestSupport::screenshot(&MainWindow::singleton(), "window-start")) > 20);
    }

    void recentWindowShowsItsEntries()
    {
        RecentDock* recent = MainWindow::singleton().recentDock();
        MainWindow::singleton().onRecentDockTriggered();
        QVERIFY(QTest::qWaitForWindowExposed(recent));
        QCOMPARE(recent->model()->rowCount(), 3);
        QVERIFY(TestSupport::colourCount(TestSupport::screenshot(recent, "recent-window")) > 20);
        // Hidden again so that it cannot cover the window in later screenshots.
        recent->hide();
    }

    void leftTopDockPages_data()
    {
        // Each value is a button's object name, and also serves as the row name and the end of the
        // screenshot's name.
        QTest::addColumn<QString>("button");
        for (const char* name : {"leftTopMediaBtn", "leftTopFiltersBtn", "leftTopTextBtn", "leftTopEffectsBtn",
                                 "leftTopTransitionsBtn"})
            QTest::newRow(name) << QString(name);
    }

    void leftTopDockPages()
    {
        QFETCH(QString, button);
        auto dock = MainWindow::singleton().findChild<LeftTopDockWd*>();
        QVERIFY(dock);
        // The lookup gives null if the object name changes, so the check below must come before
        // the click.
        auto pressed = dock->findChild<QPushButton*>(button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        // Runs the event loop for a moment so the page switched to can be laid out and painted
        // before the screenshot.
        QTest::qWait(50);
        const QImage shot = TestSupport::screenshot(dock, "left-top-" + button);
        QVERIFY(TestSupport::colourCount(shot) > 10);
    }
};

QTEST_MAIN(TestShellScreens)
#include "tst_shellscreens.moc"
