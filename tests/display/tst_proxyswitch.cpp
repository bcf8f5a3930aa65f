/*
 * Triggers the main window's proxy actions and checks what follows in the settings, the player,
 * the job queue and the folders. The cases share one window and run in order: the first needs
 * nothing open, and the second then opens a project. Questions come up while an action is still
 * running, so their answers are prepared before the trigger. Each case that turns proxies on turns
 * them off again.
 */
#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <Mlt.h>

#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"

// F4 reloads the open project on its media or their proxies; the proxy folder
// can be moved with its files.
class TestProxySwitch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made once in initTestCase; it is the one media file of the project that makeProject()
    // writes.
    QString m_clip;

    static MainWindow& window() { return MainWindow::singleton(); }
    static Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    static KadrionSettings& settings() { return KadrionSettings::singleton(); }
    // Found by object name, so renaming the action in the window makes this null.
    static QAction* useProxy() { return window().findChild<QAction*>("actionUseProxy"); }

    // A timeline project with its own folder, holding the large clip.
    QString makeProject()
    {
        const QString folder = m_dir.filePath("project");
        QDir().mkpath(folder);
        const QString project = TestSupport::meltProject(QDir(folder).filePath("edit.mlt"), {m_clip});
        QByteArray xml = TestSupport::readFile(project);
        const int tractor = xml.indexOf("<tractor ");
        // The properties go right after the end of the tractor's opening tag, which makes them the
        // tractor's own. The project must therefore contain a tractor element with attributes, as
        // the search text ends in a space.
        xml.insert(xml.indexOf('>', tractor) + 1, "<property name=\"kadrion\">1</property>"
                                                   "<property name=\"kadrion:projectFolder\">1</property>");
        // The file is closed when the function returns, so the text is on disk before a caller
        // opens the project.
        QFile file(project);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(xml);
        return project;
    }

    // An empty list shows that no temporary project copy was left in the folder.
    static QStringList copiesIn(const QString& folder)
    {
        return QDir(folder).entryList({"qovra-*.mlt"}, QDir::Files);
    }

    // Call it before the action that asks. The text is written when the box appears, so the string
    // must still exist then, and one that stays empty means nothing was asked.
    static void answer(QMessageBox::StandardButton button, QString* text)
    {
        TestSupport::answerNext<QMessageBox>([button, text](QMessageBox* box) {
            *text = box->text();
            box->button(button)->click();
        });
    }

    // Makes an empty file. A failed QVERIFY here leaves this helper but does not stop the calling
    // case.
    static void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_clip = TestSupport::makeVideo(m_dir.filePath("large.mp4"), 2.0, "1920x1080");
        QVERIFY(!m_clip.isEmpty());
        // The cases count their flips from proxies being off.
        settings().setProxyEnabled(false);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        JobQueue::singleton().cleanup();
        mlt().stop();
        mlt().close();
    }

    // Two triggers bring the setting back to off. With no project to reload, no temporary copy may
    // be written either.
    void withNothingOpenOnlyTheSettingFlips()
    {
        QVERIFY(!mlt().producer());
        useProxy()->trigger();
        QVERIFY(settings().proxyEnabled());
        useProxy()->trigger();
        QVERIFY(!settings().proxyEnabled());
        QVERIFY(copiesIn(QDir::tempPath()).isEmpty());
    }

    void switchReloadsTheProjectAndKeepsThePlayhead()
    {
        const QString project = makeProject();
        // The spy exists before the project opens, so a signal sent during open() is counted.
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        mlt().stop();
        window().open(project);
        QVERIFY(opened.count() > 0);
        window().player()->seek(20);
        // The player reaches the position some time after seek(), hence the retry; the reload must
        // then bring the playhead back to this same 20.
        QTRY_COMPARE(window().player()->position(), 20);
        // Puts one entry on the undo stack, so the count of 0 after the switch shows that the
        // project was really reloaded.
        window().undoStack()->push(new QUndoCommand("an edit"));

        QString question;
        answer(QMessageBox::No, &question);
        useProxy()->trigger();
        QCOMPARE(question, QString("Do you want to create missing proxies for every file in this project?\n\n"
                                   "You must reopen your project after all proxy jobs are finished."));
        QVERIFY(settings().proxyEnabled());
        QCOMPARE(window().undoStack()->count(), 0);
        QTRY_COMPARE(window().player()->position(), 20);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        // The reload goes through a temporary copy, yet the open project must keep its own path.
        QCOMPARE(mlt().URL(), project);
        QVERIFY2(copiesIn(QFileInfo(project).path()).isEmpty(), "the temporary copy is gone");
        // Proxies are on, but the answer was No, so no job may be queued.
        QCOMPARE(JobQueue::singleton().rowCount(), 0);

        // Cleared so that the first question's text is not taken for a new one.
        question.clear();
        useProxy()->trigger();
        QVERIFY(!settings().proxyEnabled());
        QVERIFY2(question.isEmpty(), "turning proxies off asks nothing");

        answer(QMessageBox::Yes, &question);
        useProxy()->trigger();
        // The project has one clip, so Yes queues one job and leaves one pending file.
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QCOMPARE(QDir(QFileInfo(project).path() + "/proxies").entryList({"*.pending.mp4"}).size(), 1);
        JobQueue::singleton().cleanup();
        // Set directly instead of through the action, which would reload the project again.
        settings().setProxyEnabled(false);
    }

    void movingTheProxyFolderMovesItsFiles()
    {
        const QString oldFolder = m_dir.filePath("old proxies");
        const QString newFolder = m_dir.filePath("new proxies");
        QDir().mkpath(oldFolder);
        QDir().mkpath(newFolder);
        touch(oldFolder + "/a.mp4");
        touch(oldFolder + "/b.jpg");
        // b.jpg is in both folders and a.mp4 in the old one alone, so one move is free and the
        // other meets a name already taken.
        touch(newFolder + "/b.jpg");
        settings().setProxyFolder(oldFolder);
        QString question;
        TestSupport::answerNext<QFileDialog>([newFolder, &question](QFileDialog* dialog) {
            // The question about moving files follows the folder dialog, so its answer is prepared
            // before the dialog is accepted.
            answer(QMessageBox::Yes, &question);
            dialog->setDirectory(newFolder);
            dialog->selectFile(newFolder);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window().findChild<QAction*>("actionProxyStorageSet")->trigger();
        QCOMPARE(settings().proxyFolder(), newFolder);
        QCOMPARE(question, QString("Do you want to move all files from the old folder to the new folder?"));
        // Checked on both sides, since a copy would also put a.mp4 in the new folder but leave the
        // old one in place.
        QVERIFY(QFileInfo::exists(newFolder + "/a.mp4"));
        QVERIFY(!QFileInfo::exists(oldFolder + "/a.mp4"));
        QVERIFY2(QFileInfo::exists(oldFolder + "/b.jpg"), "a name already in the new folder stays behind");
    }
};

QTEST_MAIN(TestProxySwitch)
#include "tst_proxyswitch.moc"
