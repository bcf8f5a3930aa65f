/*
 * Works the start page inside one main window that lives through all the tests, then reads the
 * outcome from the disk, the settings and the MLT controller. Start makes a folder with an .mlt
 * file inside it, under the projects folder that initTestCase points at a temporary folder.
 * Window, settings and folder are shared, so project names must not repeat between tests and the
 * projects folder must be put back after a change. Warning boxes are answered by a handler armed
 * before the click.
 */
#include <QActionGroup>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/newprojectfolder.h"
#include "widgets/recentprojects_wd.h"

using TestSupport::window;

// The start page on the window and the display-less engine: names, folders,
// video modes and the messages of a refused project.
namespace {

NewProjectFolder* page()
{
    return window().player()->startPage();
}

void typeName(const QString& name)
{
    // Sets the whole text at once, without key events. The field is found by its object name, so
    // renaming it in the page breaks these tests.
    auto edit = page()->findChild<QLineEdit*>("projectNameLineEdit");
    edit->setText(name);
}

QPushButton* startButton()
{
    return page()->findChild<QPushButton*>("startButton");
}

// Presses Start, which must refuse with a warning; returns its text.
QString pressStartExpectingWarning()
{
    QString warning;
    // Armed before the click, because the box has to be answered while the click is still being
    // handled. The handler writes to the local above and so must run before this function returns;
    // without a box the text stays empty and the caller's comparison fails.
    TestSupport::answerNext<QMessageBox>([&warning](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    startButton()->click();
    return warning;
}

// Looks an entry up by the profile name in its data rather than by its label. An empty name finds
// the automatic entry, and nullptr means that the menu has no such mode.
QAction* pageMode(const QString& profile)
{
    for (QAction* action : page()->profileGroup()->actions())
        if (action->data().toString() == profile)
            return action;
    return nullptr;
}

} // namespace

class TestStartPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before this class first asks for the window, so that the engine is already set
        // when the window is shown.
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::singleton().setProjectsFolder(m_dir.path());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void init()
    {
        // Runs before every test and every data row. The page may still be visible from the
        // previous one, so hiding it first makes sure that a real show follows.
        page()->hide();
        page()->show();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
        Mlt::Controller::singleton().close();
    }

    void nothingOpenShowsTheStartPageInPlaceOfTheVideo()
    {
        window().on_actionClose_triggered();
        QVERIFY(page()->isVisible());
        const QString clip = TestSupport::makeVideo(m_dir.filePath("media/clip.mp4"), 1.0);
        window().open(clip);
        // Retries while events are processed, so the page need not be gone by the time open()
        // returns.
        QTRY_VERIFY(!page()->isVisible());
        window().on_actionClose_triggered();
        QVERIFY(page()->isVisible());
    }

    void startMakesTheFolderAndProjectAndAppliesTheMode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "demo" << "demo" << "demo.mlt";
        // A typed ".mlt" is taken off for the folder and not doubled on the file.
        QTest::newRow("with suffix") << "suffixed.mlt" << "suffixed" << "suffixed.mlt";
        // Only the lower-case suffix counts: "Demo.MLT" is kept as the whole name, and the file
        // gets ".mlt" after it.
        QTest::newRow("upper-case suffix") << "Demo.MLT" << "Demo.MLT" << "Demo.MLT.mlt";
        QTest::newRow("blanks around") << "  spaced  " << "spaced" << "spaced.mlt";
    }

    void startMakesTheFolderAndProjectAndAppliesTheMode()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QAction* mode = pageMode("atsc_720p_25");
        QVERIFY(mode);
        mode->trigger();
        typeName(name);
        startButton()->click();
        // For the upper-case row this gives Demo.MLT/Demo.MLT.mlt under the projects folder.
        const QString project = QDir(m_dir.filePath(folder)).filePath(file);
        QVERIFY2(QFileInfo::exists(project), qPrintable(project));
        QVERIFY(TestSupport::meltPlays(project));
        QCOMPARE(window().currentFile(), project);
        QCOMPARE(KadrionSettings::singleton().recent().first(), project);
        // The chosen mode must reach three places: the stored setting, the profile of the engine
        // (1280 wide for 720p) and the checked action in the window's own group.
        QCOMPARE(KadrionSettings::singleton().playerProfile(), QString("atsc_720p_25"));
        QCOMPARE(Mlt::Controller::singleton().profile().width(), 1280);
        QCOMPARE(window().profileGroup()->checkedAction()->data().toString(), QString("atsc_720p_25"));
        QVERIFY(!page()->isVisible());
    }

    void existingFolderWithoutTheProjectIsReused()
    {
        // A folder by itself is no obstacle; it takes a project file inside it to get the refusal
        // that existingProjectIsRefused checks.
        QVERIFY(QDir(m_dir.path()).mkpath("reused"));
        typeName("reused");
        startButton()->click();
        QVERIFY(QFileInfo::exists(m_dir.filePath("reused/reused.mlt")));
    }

    void refusedNamesWarnAndTouchNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        const QString slash = "The project name cannot include a slash.";
        const QString dot = "The project name cannot begin with a dot or include control characters.";
        QTest::newRow("slash") << "a/b" << slash;
        QTest::newRow("backslash") << "a\\b" << slash;
        // A leading dot is enough for a refusal, which covers the parent folder as well as hidden
        // names.
        QTest::newRow("parent") << ".." << dot;
        QTest::newRow("dot name") << ".hidden" << dot;
        QTest::newRow("control") << QString("bad\x01name") << dot;
    }

    void refusedNamesWarnAndTouchNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        // The names in the projects folder before the attempt; a folder wrongly made for "a/b"
        // would turn up in the second listing as "a".
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString current = window().currentFile();
        typeName(name);
        QCOMPARE(pressStartExpectingWarning(), warning);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(window().currentFile(), current);
        QVERIFY(page()->isVisible());
        // A refused name also switches Start off, although the button was enabled when it was
        // pressed.
        QVERIFY(!startButton()->isEnabled());
    }

    void existingProjectIsRefused()
    {
        typeName("twice");
        // Making the project hides the page, so it has to be shown again before the second
        // attempt.
        startButton()->click();
        const QByteArray first = TestSupport::readFile(m_dir.filePath("twice/twice.mlt"));
        page()->show();
        typeName("twice");
        QCOMPARE(pressStartExpectingWarning(), QString("There is already a project with that name.\nTry again with a different name."));
        QCOMPARE(TestSupport::readFile(m_dir.filePath("twice/twice.mlt")), first);
        QVERIFY(page()->isVisible());
    }

    void folderThatCannotBeMadeIsRefused()
    {
        // A file stands where the projects folder should be: nothing can be made inside it.
        const QString blocker = m_dir.filePath("not-a-folder");
        // Opening for writing and closing again is enough to create an empty file.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        KadrionSettings::singleton().setProjectsFolder(blocker);
        typeName("inside");
        const QString warning = pressStartExpectingWarning();
        // Restored before the comparison: a failing QCOMPARE returns at once and would leave the
        // later tests with a projects folder that is really a file.
        KadrionSettings::singleton().setProjectsFolder(m_dir.path());
        QCOMPARE(warning, QString("Unable to create folder inside\nPerhaps you do not have permission.\n"
                                  "Try again with a different folder."));
    }

    void blanksEnableStartButStoreNoName()
    {
        // Start goes by the raw text, three blanks here, while projectName() comes out empty for
        // the same input.
        typeName("   ");
        QVERIFY(startButton()->isEnabled());
        QCOMPARE(page()->projectName(), QString());
        typeName("");
        QVERIFY(!startButton()->isEnabled());
        page()->hide();
        QCOMPARE(page()->findChild<QLineEdit*>("projectNameLineEdit")->text(), QString());
    }

    void listsOnlyRecentProjects()
    {
        // The .mp4 is filtered out, which leaves two rows with c.mlt in row 1, shown by its file
        // name without the folder. The page is already visible at this point, so the list has to
        // be refreshed by hand.
        KadrionSettings::singleton().setRecent({"/v/a.mlt", "/v/b.mp4", "/v/c.mlt"});
        page()->updateRecentProjects();
        QCOMPARE(page()->recentModel()->rowCount(), 2);
        QCOMPARE(page()->recentModel()->index(1, 0).data().toString(), QString("c.mlt"));
    }

    void menuOffersAutomaticAndTheBuiltInModes()
    {
        QVERIFY(pageMode(QString()));
        QVERIFY(pageMode("atsc_1080p_25"));
        // The number itself is left open, so adding a mode does not break the test; it just must
        // not change with another show.
        const int count = page()->profileGroup()->actions().size();
        page()->hide();
        page()->show();
        QCOMPARE(page()->profileGroup()->actions().size(), count);
    }

    // Each show builds the menu afresh and must not keep the previous show's entries.
    void showingAgainKeepsOneSetOfMenuEntries()
    {
        QMenu* menu = page()->videoModeMenu();
        auto entries = [menu] {
            // Objects given to deleteLater() stay children until this event is delivered, so
            // without it entries already on their way out would still be counted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Submenus first, then the actions of the menu and the page together, because a
            // leftover action could belong to either.
            return QPair<int, int>(menu->findChildren<QMenu*>().size(), menu->findChildren<QAction*>().size()
                                                                            + page()->findChildren<QAction*>().size());
        };
        const auto once = entries();
        QVERIFY(once.first >= 2);
        // Even one leftover entry per show would make the counts differ clearly after five rounds.
        for (int i = 0; i < 5; ++i) {
            page()->hide();
            page()->show();
        }
        QCOMPARE(entries(), once);
        // The counts above search all levels, whereas this looks at the menu's direct children
        // alone.
        QCOMPARE(menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    }

    // File > Close shows a new recent-projects panel in the properties dock; the old one goes.
    void closingAgainKeepsOneRecentProjectsPanel()
    {
        // If old panels were not deleted, four closes in a row would leave at least three of them
        // behind.
        for (int i = 0; i < 4; ++i)
            window().on_actionClose_triggered();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window().findChildren<RecentProjectsWd*>().size(), 1);
        // The survivor must be the current panel, the one that the window refers to and the dock
        // displays.
        QCOMPARE(window().findChild<RecentProjectsWd*>(), window().recentProjectsPanel());
        auto dock = window().findChild<QDockWidget*>("propertiesDock");
        QVERIFY(dock);
        QCOMPARE(dock->widget(), window().recentProjectsPanel());
    }

private:
    // Outside the temporary folder, whose files the recent list never takes.
    QTemporaryDir m_dir {QDir::home().filePath("projects-XXXXXX")};
};

QTEST_MAIN(TestStartPage)
#include "tst_startpage.moc"
