/*
 * Triggers the main window's export and log actions as a user would, and also calls the decision
 * list exporter directly. initTestCase builds two one-clip timelines, one intact and one whose
 * media file is deleted once the clip is in it, and keeps the intact one as XML for the exporter
 * cases. A dialog blocks the call that opens it, so its answer is armed before the action is
 * triggered. Qt Test runs the slots in declaration order against one shared window: the
 * empty-timeline case has to come before the case that opens a project, and the menu export at the
 * end works on what is open by then.
 */
#include <QtTest>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/exportdialog.h"
#include "dialogs/textviewerdialog.h"
#include "edlexporter.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

// The window's own exports and viewers: the export gate, the application log, and the
// edit decision list written by the installed script.
class TestExportWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("exportwindow-XXXXXX")};
    // The folder has an accented name, so the path has to survive conversion to UTF-8 on its way
    // to the engine.
    QString m_clip;
    // Timelines live as long as the test: their clips' background work may still read them.
    std::unique_ptr<MultitrackModel> m_story;
    // Its one clip was valid when appended; the file behind it is gone before the cases run.
    std::unique_ptr<MultitrackModel> m_missing;
    // Serialized once from m_story, so the exporter cases do not depend on what the window has
    // open.
    QString m_storyXml;

    // Finds an action by object name. findChild gives null when nothing matches, so the name must
    // agree with the window's own.
    QAction* action(const char* name) { return MainWindow::singleton().findChild<QAction*>(name); }

    QString projectXml() const { return m_storyXml; }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        // The profile and the clip both run at 25 frames a second, so a frame number means the
        // same time in both, and timecodes roll over after frame 24.
        Mlt::Controller::singleton().setProfile("atsc_720p_25");
        QVERIFY(m_dir.isValid());
        m_clip = makeVideo(m_dir.filePath("média/clip.mp4"), 2.0, "176x144", "25", false);
        QVERIFY(!m_clip.isEmpty());
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        // Both ends are inclusive: frames 10 to 49 are 40 frames, or 1 second and 15 frames. The
        // expected edit line further down rests on these numbers.
        clip.set_in_and_out(10, 49);
        m_story.reset(new MultitrackModel);
        m_story->appendClip(0, clip);
        m_storyXml = Mlt::Controller::singleton().XML(m_story->tractor(), true, true);
        const QString gone = makeVideo(m_dir.filePath("gone.mp4"), 1.0, "176x144", "25", false);
        Mlt::Producer goneClip(Mlt::Controller::singleton().profile(), gone.toUtf8().constData());
        m_missing.reset(new MultitrackModel);
        m_missing->appendClip(0, goneClip);
        // Deleted after appendClip, because the producer needs the file to open. The timeline then
        // names a path with nothing behind it.
        QVERIFY(QFile::remove(gone));
        MainWindow::singleton().show();
    }

    void emptyTimelineIsNotExported()
    {
        // Has to exist before trigger(), which does not return until the message box is answered.
        ModalAnswers answers({QMessageBox::Ok});
        action("actionExportVideo")->trigger();
        QCOMPARE(answers.texts, QStringList {"Unable to export, timeline is empty."});
        // No other dialog appeared, so the export window did not open after the message.
        QCOMPARE(answers.otherDialogs, 0);
    }

    void missingMediaStopTheExportUnlessIgnored_data()
    {
        // The button travels as an int, a type Qt Test can already store in a column, and is cast
        // back when the answer is armed.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stops");
        QTest::newRow("OK") << int(QMessageBox::Ok) << true;
        QTest::newRow("Ignore") << int(QMessageBox::Ignore) << false;
    }
    void missingMediaStopTheExportUnlessIgnored()
    {
        QFETCH(int, answer);
        QFETCH(bool, stops);
        ModalAnswers answers({QMessageBox::StandardButton(answer)});
        // A true result means the export must stop. OK gives true, while Ignore lets the export go
        // on despite the missing file.
        QCOMPARE(ExportDialog::checkForMissingFiles(m_missing->tractor(), QString()), stops);
        QCOMPARE(answers.texts, QStringList {"Your project is missing some files.\n\nSave your project, close it, "
                                             "and reopen it.\nWe will attempt to repair your project."});
    }

    void timelineWithTracksOpensTheExportWindow()
    {
        const QString project = m_dir.filePath("story.mlt");
        QVERIFY(Mlt::Controller::singleton().saveXML(project, m_story->tractor()));
        Mlt::Controller::singleton().stop();
        MainWindow::singleton().open(project);
        // Polls, since the timeline need not be there yet when open() returns. Triggering the
        // export sooner could meet the empty-timeline message instead.
        QTRY_VERIFY(MainWindow::singleton().multitrackModel()->tractor());
        bool opened = false;
        // The flag proves the dialog really appeared; without it the case would pass even if the
        // action did nothing.
        answerNext<ExportDialog>([](ExportDialog* dialog) { dialog->close(); }, &opened);
        action("actionExportVideo")->trigger();
        QVERIFY(opened);
    }

    void applicationLogIsShownAndSaved()
    {
        const QString logFile = QDir(KadrionSettings::singleton().appDataLocation()).filePath("qovra-log.txt");
        // The length 26 covers the text and its newline. The zero byte is appended separately
        // because a plain literal would end there. The viewer is expected to show what precedes it
        // and drop the rest.
        writeFile(logFile, QByteArray("a line for the log viewer\n", 26) + QByteArray(1, '\0') + "after the zero");
        const QString saved = m_dir.filePath("log copy");
        QString shown;
        answerNext<TextViewerDialog>([&](TextViewerDialog* viewer) {
            shown = viewer->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText();
            QCOMPARE(viewer->windowTitle(), QString("Application Log"));
            QVERIFY(!viewer->closeButton()->isVisible());
            // Armed from inside the viewer's answer, before Save is clicked, since the file dialog
            // runs nested within that click.
            answerNext<QFileDialog>([&](QFileDialog* dialog) {
                // The name field itself: the folder view may still be loading.
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(saved);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            });
            viewer->findChild<QPushButton*>("btnSave")->click();
            // Escape closes the viewer.
            QTest::keyClick(viewer, Qt::Key_Escape);
        });
        action("actionApplicationLog")->trigger();
        QCOMPARE(shown, QString("a line for the log viewer\n"));
        // The saved copy matches the shown text, so it too stops before the zero byte.
        QCOMPARE(QString::fromUtf8(readFile(saved)), shown);
    }

    void edlIsWrittenByTheInstalledScriptAsLatin1()
    {
        const QString target = m_dir.filePath("cut.edl");
        QCOMPARE(EdlExporter::exportTo(EdlExporter::scriptPath(), projectXml(), target), EdlExporter::Written);
        const QByteArray edl = readFile(target);
        QVERIFY2(edl.startsWith("TITLE:"), edl.constData());
        // Source in is frame 10. Source out is exclusive, so 49 becomes 50, which is 00:00:02:00.
        // On the timeline the 40 frames run from zero to 00:00:01:15.
        QVERIFY2(edl.contains("001  clip AA/V  C        00:00:00:10 00:00:02:00 00:00:00:00 00:00:01:15"), edl.constData());
        QVERIFY(edl.contains("* FROM CLIP NAME: clip"));

        // Characters outside Latin-1 become "?".
        const QString script = m_dir.filePath("wide.js");
        // The doubled backslashes leave the escapes for the script engine to decode. Returning
        // options.channelsAV also shows that the options object reaches the script.
        writeFile(script, "(function (xml, options) { return 'caf\\u00e9 \\u4e2d ' + options.channelsAV; })");
        QCOMPARE(EdlExporter::exportTo(script, projectXml(), target), EdlExporter::Written);
        // U+00E9 fits Latin-1 and becomes the single byte E9, while U+4E2D does not fit. The space
        // after \xe9 also ends the C++ hex escape.
        QCOMPARE(readFile(target), QByteArray("caf\xe9 ? AA/V"));
    }

    void failingScriptsAndTargetsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("result");
        const QString target = m_dir.filePath("none.edl");
        QTest::newRow("throws") << QByteArray("(function () {\n  throw new Error('no list');\n})") << target
                                << int(EdlExporter::ScriptFailed);
        QTest::newRow("syntax") << QByteArray("(function ( {") << target << int(EdlExporter::ScriptFailed);
        QTest::newRow("not a function") << QByteArray("42") << target << int(EdlExporter::ScriptFailed);
        // The script itself is valid here, so the missing folder is the sole reason for failure.
        QTest::newRow("target cannot be opened") << QByteArray("(function () { return 'x'; })")
                                                 << m_dir.filePath("missing/folder/none.edl")
                                                 << int(EdlExporter::TargetUnwritable);
    }
    void failingScriptsAndTargetsWriteNothing()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, target);
        QFETCH(int, result);
        const QString path = m_dir.filePath("failing.js");
        writeFile(path, script);
        // Created before the export so that it catches messages logged while the script runs.
        LogRecorder log;
        QCOMPARE(int(EdlExporter::exportTo(path, projectXml(), target)), result);
        QVERIFY(!QFileInfo::exists(target));
        // The throw statement stands on the script's second line, which is the line the log must
        // name.
        if (QTest::currentDataTag() == QLatin1String("throws"))
            QVERIFY2(log.contains("Uncaught exception at line 2"), qPrintable(log.messages().join('\n')));
        // A script that cannot be read has its own result, distinct from one that was read and
        // failed.
        QCOMPARE(EdlExporter::exportTo(m_dir.filePath("absent.js"), projectXml(), target),
                 EdlExporter::ScriptUnreadable);
    }

    void edlActionAddsTheSuffix()
    {
        KadrionSettings::singleton().setSavePath(m_dir.path());
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            // The name field itself: the folder view may still be loading.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(m_dir.filePath("from-menu.EDL"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        action("actionExportEDL")->trigger();
        // The capital .EDL does not count as the suffix, so from-menu.EDL is written as
        // from-menu.EDL.edl.
        QVERIFY(QFileInfo::exists(m_dir.filePath("from-menu.EDL.edl")));
    }
};

QTEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
