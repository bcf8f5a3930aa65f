#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUndoStack>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <Mlt.h>

#include "autosavefile.h"
#include "autosavesnapshot.h"
#include "dialogs/longuitask.h"
#include "dialogs/unlinkedfilesdialog.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

// The window's road that keeps the user's work: opening projects through the
// checker, repairs, missing media, recovery of autosave copies, Save and Save
// As, autosave, and the questions before closing. Runs in this process on the
// display-less engine; message boxes are answered from a timer.
namespace {

const QString kRecoverQuestion = QStringLiteral("Auto-saved files exist. Do you want to recover them now?");
const QString kModifiedQuestion = QStringLiteral("The project has been modified.\nDo you want to save your changes?");
const QString kSaveError = QStringLiteral("There was an error saving. Please try again.");

// The save error followed by the reason the system gave.
bool isSaveErrorWithReason(const QString& text)
{
    return text.startsWith(kSaveError + "\n\n") && text.size() > kSaveError.size() + 2;
}

} // namespace

class TestSaveRoad : public QObject
{
    Q_OBJECT

    // Outside the temporary folder, whose files never reach the recent list.
    QTemporaryDir m_dir{QDir::home().filePath("saveroad-XXXXXX")};
    QString m_video;

    // The controller frees the old producer while the consumer may still read
    // it; idle the consumer before every open.
    void openFile(const QString& path)
    {
        mlt().stop();
        window().open(path);
    }

    // A melt project of the clip (three seconds, 75 frames) in its own folder.
    // Flagged as this program's timeline, the engine hands over the tractor
    // itself; a plain one opens as a clip of the project file.
    QString makeProject(const QString& name, bool asTimeline = true)
    {
        const QString folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(folder);
        const QString clip = QDir(folder).filePath("media/clip.mp4");
        QDir().mkpath(QFileInfo(clip).path());
        QFile::copy(m_video, clip);
        const QString project = TestSupport::meltProject(QDir(folder).filePath(name), {clip});
        if (asTimeline) {
            QByteArray xml = TestSupport::readFile(project);
            const int tractor = xml.indexOf("<tractor ");
            const int end = xml.indexOf('>', tractor);
            if (tractor < 0 || end < 0)
                return QString();
            xml.insert(end + 1, "<property name=\"kadrion\">1</property>");
            TestSupport::writeFile(project, xml);
        }
        return project;
    }

    // Leaves the window without unsaved work, so that the next open asks nothing.
    void settle()
    {
        mlt().stop();
        window().setWindowModified(false);
    }

    // An edit of the current producer, marked as unsaved work: a new out point
    // (kept by a clip) and a note on the producer (kept by any document).
    void edit(int value)
    {
        mlt().setOut(value);
        mlt().producer()->set("kadrion:note", value);
        window().onProducerModified();
        QVERIFY(window().isWindowModified());
    }

    // The note the file holds, -1 when none.
    int editIn(const QString& path)
    {
        static const QRegularExpression note(R"(<property name="kadrion:note">(\d+)</property>)");
        const QRegularExpressionMatch match = note.match(QString::fromUtf8(TestSupport::readFile(path)));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // The checker's copies left beside the project or in the copies folder.
    QStringList tempCopiesBeside(const QString& project)
    {
        const QString own = QString("qovra-%1-*.mlt").arg(QCoreApplication::applicationPid());
        return QFileInfo(project).dir().entryList({"qovra-*.mlt"}, QDir::Files)
               + QDir(MltXmlChecker::copiesFolder()).entryList({own}, QDir::Files);
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 3.0);
        QVERIFY(QFileInfo::exists(m_video));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void init()
    {
        settle();
    }

    void cleanupTestCase()
    {
        // No consumer thread may outlive the engine's clean-up at exit.
        mlt().stop();
        mlt().close();
    }

    // Opening

    void checkedProjectOpens_data()
    {
        QTest::addColumn<bool>("asTimeline");
        QTest::newRow("melt") << false;
        QTest::newRow("timeline") << true;
    }

    void checkedProjectOpens()
    {
        QFETCH(bool, asTimeline);
        const QString project = makeProject("plain.mlt", asTimeline);
        TestSupport::ProducersOpened opened(window());
        QSignalSpy failed(&window(), &MainWindow::openFailed);
        TestSupport::ModalAnswers answers({});
        openFile(project);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(answers.unexpected, 0);
        // A foreign document opens as a clip of itself and is saved under a new name.
        QCOMPARE(window().currentFile(), asTimeline ? project : QString());
        QVERIFY(!window().isWindowModified());
        QCOMPARE(mlt().producer()->get_length(), 75);
        // The checker's working copy goes away with the open.
        QCOMPARE(tempCopiesBeside(project), QStringList());
        QCOMPARE(KadrionSettings::singleton().recent().value(0), project);
    }

    void refusedProjectClosesNothing_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        QTest::newRow("engine 8") << QByteArray("<?xml version=\"1.0\"?>\n<mlt version=\"8.0.0\" title=\"Qovra version 99.2\">"
                                                "<producer id=\"p\"><property name=\"resource\">red</property>"
                                                "<property name=\"mlt_service\">color</property></producer></mlt>")
                                  << "This project file requires a newer version!\n\nIt was made with version 99.2";
        QTest::newRow("not mlt") << QByteArray("<?xml version=\"1.0\"?>\n<project><clip/></project>")
                                 << "Failed to open %1\n\nThe file is not a MLT XML file.";
        QTest::newRow("pipe as media")
            << QByteArray("<mlt><producer id=\"p\"><property name=\"resource\">%2</property></producer></mlt>")
            << "Failed to open %1\n\nThe project names %2, which is a pipe, socket or device, not a media file.";
        QByteArray deep = "<mlt>" + QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000) + "</mlt>";
        QTest::newRow("deep nesting")
            << deep << "Failed to open %1\n\nThe project file is refused: The file nests its elements more than 256 levels deep.";
    }

    void refusedProjectClosesNothing()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        const QString current = makeProject("current.mlt");
        openFile(current);
        Mlt::Producer* before = mlt().producer();
        edit(40);

        const QString pipe = TestSupport::makePipe(m_dir.filePath("pipe.mp4"));
        const QString newer = m_dir.filePath(QString("newer-%1.mlt").arg(QTest::currentDataTag()).replace(' ', '-'));
        TestSupport::writeFile(newer, document.replace("%2", pipe.toUtf8()));
        TestSupport::ProducersOpened opened(window());
        TestSupport::ModalAnswers answers({QMessageBox::Ok});
        openFile(newer);
        QCOMPARE(answers.texts, QStringList(QString(message).replace("%1", newer).replace("%2", pipe)));
        QCOMPARE(answers.icons.value(0), message.startsWith("This") ? QMessageBox::Information : QMessageBox::Warning);
        // No discard question, and the open work stays as it was.
        QCOMPARE(answers.unexpected, 0);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(mlt().producer(), before);
        QCOMPARE(mlt().producer()->get_out(), 40);
        QVERIFY(window().isWindowModified());
        QCOMPARE(window().currentFile(), current);
    }

    void pipeOpenedDirectlyIsRefused()
    {
        const QString current = makeProject("beside-pipe.mlt");
        openFile(current);
        Mlt::Producer* before = mlt().producer();
        const QString pipe = TestSupport::makePipe(m_dir.filePath("direct.mp4"));
        QSignalSpy failed(&window(), &MainWindow::openFailed);
        TestSupport::ModalAnswers answers({QMessageBox::Ok});
        openFile(pipe);
        QCOMPARE(answers.texts, QStringList(pipe + " is a pipe, socket or device, not a media file or project."));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(mlt().producer(), before);
    }

    void repairIsOffered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("repair") << int(QMessageBox::Yes);
        QTest::newRow("open as it is") << int(QMessageBox::No);
    }

    void repairIsOffered()
    {
        QFETCH(int, answer);
        // A project that names itself as a clip would recurse in the engine.
        const QString project = makeProject("a b.mlt");
        QByteArray xml = TestSupport::readFile(project);
        xml.replace("</mlt>", "<producer id=\"self\"><property name=\"resource\">a b.mlt</property>"
                              "<property name=\"mlt_service\">xml</property></producer></mlt>");
        TestSupport::writeFile(project, xml);
        const QString repaired = QFileInfo(project).path() + "/a b - Repaired.mlt";

        TestSupport::ProducersOpened opened(window());
        TestSupport::ModalAnswers answers({QMessageBox::StandardButton(answer)});
        openFile(project);
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(answers.texts.first().startsWith("Qovra noticed some problems in your project."));
        QVERIFY(answers.texts.first().contains("with \"- Repaired\" in the file name"));
        QCOMPARE(answers.icons.first(), QMessageBox::Question);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(tempCopiesBeside(project), QStringList());
        if (answer == QMessageBox::No) {
            QVERIFY(!QFileInfo::exists(repaired));
            QCOMPARE(window().currentFile(), project);
            return;
        }
        QVERIFY(QFileInfo::exists(repaired));
        QCOMPARE(window().currentFile(), repaired);
        // Written beside the project, it names no root of the checker's copy.
        QVERIFY(!TestSupport::readFile(repaired).contains("root=\"" + QFileInfo(project).absolutePath().toUtf8()));
        // The original stays untouched; the copy no longer includes itself.
        QCOMPARE(TestSupport::readFile(project), xml);
        MltXmlChecker checker;
        QCOMPARE(checker.check(repaired), QXmlStreamReader::NoError);
        QVERIFY(!checker.wasRepaired());
        QVERIFY(TestSupport::meltPlays(repaired));
    }

    void missingMediaOpenTheMissingFilesDialog_data()
    {
        QTest::addColumn<bool>("relink");
        QTest::addColumn<bool>("accept");
        QTest::newRow("relinked") << true << true;
        QTest::newRow("cancelled") << false << false;
    }

    void missingMediaOpenTheMissingFilesDialog()
    {
        QFETCH(bool, relink);
        QFETCH(bool, accept);
        const QString project = makeProject("moved.mlt");
        const QString folder = QFileInfo(project).path();
        QVERIFY(QFile::rename(folder + "/media/clip.mp4", folder + "/moved-clip.mp4"));

        int rows = 0;
        TestSupport::ProducersOpened opened(window());
        TestSupport::ModalAnswers answers({}, [&](QDialog* dialog) {
            QVERIFY(qobject_cast<UnlinkedFilesDialog*>(dialog));
            auto model = qobject_cast<QStandardItemModel*>(dialog->findChild<QTableView*>()->model());
            rows = model->rowCount();
            if (relink) {
                auto replacement = new QStandardItem(QDir::toNativeSeparators(folder + "/moved-clip.mp4"));
                replacement->setData(QString(32, 'a'), MediaHashRole);
                model->setItem(0, 1, replacement);
            }
            accept ? dialog->accept() : dialog->reject();
        });
        openFile(project);
        QCOMPARE(answers.otherDialogs, 1);
        QCOMPARE(rows, 1);
        QCOMPARE(answers.unexpected, 0);
        if (!accept) {
            QCOMPARE(opened.count(), 0);
            return;
        }
        // The new path lands in a repaired copy, which is what opens.
        const QString repaired = folder + "/moved - Repaired.mlt";
        QCOMPARE(opened.count(), 1);
        QCOMPARE(window().currentFile(), repaired);
        QVERIFY(TestSupport::readFile(repaired).contains("moved-clip.mp4"));
        QVERIFY(TestSupport::meltPlays(repaired));
    }

    void repairedCopyReplacesAnOldOneOnlyWhenComplete()
    {
        const QString project = makeProject("r.mlt");
        QByteArray xml = TestSupport::readFile(project);
        xml.replace("</mlt>", "<producer id=\"self\"><property name=\"resource\">r.mlt</property>"
                              "<property name=\"mlt_service\">xml</property></producer></mlt>");
        TestSupport::writeFile(project, xml);
        const QString repaired = QFileInfo(project).path() + "/r - Repaired.mlt";
        TestSupport::writeFile(repaired, "an earlier repair the user kept");

        MltXmlChecker checker;
        QCOMPARE(checker.check(project), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        // The corrected copy is gone: nothing good can be written.
        QVERIFY(QFile::remove(checker.temporaryCopy().fileName()));
        QString fileName = project;
        TestSupport::ModalAnswers answers({QMessageBox::Ok});
        QVERIFY(!window().saveRepairedXmlFile(checker, fileName));
        QCOMPARE(answers.texts, QStringList("Repairing the project failed."));
        QCOMPARE(fileName, project);
        QCOMPARE(TestSupport::readFile(repaired), QByteArray("an earlier repair the user kept"));

        MltXmlChecker again;
        QCOMPARE(again.check(project), QXmlStreamReader::NoError);
        QVERIFY(window().saveRepairedXmlFile(again, fileName));
        QCOMPARE(fileName, repaired);
        QVERIFY(TestSupport::readFile(repaired).startsWith("<?xml"));
    }

    // Saving

    void saveWritesRelativePathsThatMeltPlays_data()
    {
        QTest::addColumn<bool>("clipOnly");
        QTest::newRow("timeline project") << false;
        QTest::newRow("source clip") << true;
    }

    void saveWritesRelativePathsThatMeltPlays()
    {
        QFETCH(bool, clipOnly);
        // A clip opened beside an open project leaves that project current.
        settle();
        window().on_actionClose_triggered();
        const QString project = makeProject("edit.mlt");
        openFile(clipOnly ? QFileInfo(project).path() + "/media/clip.mp4" : project);
        QCOMPARE(window().currentFile(), clipOnly ? QString() : project);
        edit(49);

        const QString target = QFileInfo(project).path() + "/saved";
        TestSupport::ModalAnswers answers({}, [&](QDialog* dialog) {
            auto files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            auto name = files->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(target);
            // Past the dialog's own checks of the typed name.
            static_cast<QDialog*>(files)->done(QDialog::Accepted);
        });
        QVERIFY(window().on_actionSave_As_triggered());
        QCOMPARE(answers.otherDialogs, 1);
        QCOMPARE(answers.texts, QStringList());
        // Only the exact suffix counts; it is added.
        const QString saved = target + ".mlt";
        QCOMPARE(window().currentFile(), saved);
        QVERIFY(!window().isWindowModified());
        QVERIFY(window().undoStack()->isClean());
        QCOMPARE(window().statusBar()->currentMessage(), "Saved " + saved);

        const QByteArray xml = TestSupport::readFile(saved);
        QVERIFY2(xml.contains(">media/clip.mp4<"), xml.constData());
        QVERIFY(!xml.contains(QFileInfo(project).path().toUtf8()));
        QCOMPARE(editIn(saved), 49);
        QVERIFY(TestSupport::meltPlays(saved));

        // Save writes the same file again with the next edit.
        edit(30);
        QVERIFY(window().on_actionSave_triggered());
        QVERIFY(!window().isWindowModified());
        QCOMPARE(editIn(saved), 30);
        QVERIFY(TestSupport::readFile(saved).contains(">media/clip.mp4<"));
        QVERIFY(TestSupport::meltPlays(saved));

        // The program's own project opens as that project and saves in place.
        settle();
        openFile(saved);
        QCOMPARE(window().currentFile(), saved);
        QCOMPARE(mlt().producer()->get_int("kadrion:note"), 30);
        edit(44);
        TestSupport::ModalAnswers none({});
        QVERIFY(window().on_actionSave_triggered());
        QCOMPARE(none.texts, QStringList());
        QCOMPARE(editIn(saved), 44);
        QVERIFY(TestSupport::readFile(saved).contains(">media/clip.mp4<"));
        QVERIFY(TestSupport::meltPlays(saved));
    }

    // melt writes its working folder as the root and paths relative to it: the
    // project opens without a question, and its save plays wherever melt starts.
    void meltProjectFromAnyFolderOpensAndSaves_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("savedPath");
        // The media below the project's folder is saved relative to it, other media absolute.
        QTest::newRow("parent folder") << "." << "proj/media/clip.mp4" << "proj/edit.mlt" << "media/clip.mp4";
        QTest::newRow("sibling folder") << "other" << "../media/clip.mp4" << "../proj/edit.mlt" << "";
        QTest::newRow("own folder") << "proj" << "../media/clip.mp4" << "edit.mlt" << "../media/clip.mp4";
        QTest::newRow("own folder, media below") << "proj" << "media/clip.mp4" << "edit.mlt" << "media/clip.mp4";
    }

    void meltProjectFromAnyFolderOpensAndSaves()
    {
        QFETCH(QString, from);
        QFETCH(QString, media);
        QFETCH(QString, target);
        QFETCH(QString, savedPath);
        settle();
        window().on_actionClose_triggered();
        const QDir base(m_dir.filePath(QUuid::createUuid().toString(QUuid::Id128)));
        for (const char* folder : {"media", "other", "proj/media"})
            QVERIFY(base.mkpath(folder));
        QVERIFY(QFile::copy(m_video, base.filePath("media/clip.mp4")));
        QVERIFY(QFile::copy(m_video, base.filePath("proj/media/clip.mp4")));
        const QString project = TestSupport::meltProjectIn(base.filePath(from), target, {media});
        QVERIFY(!project.isEmpty());
        QByteArray document = TestSupport::readFile(project);
        QVERIFY(document.contains("root="));
        // Marked as this program's timeline, its clips are the project's own.
        const int tractor = document.indexOf("<tractor ");
        QVERIFY(tractor >= 0);
        document.insert(document.indexOf('>', tractor) + 1, "<property name=\"kadrion\">1</property>");
        TestSupport::writeFile(project, document);

        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        TestSupport::ModalAnswers answers({}, [](QDialog* dialog) { dialog->reject(); });
        openFile(project);
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(answers.otherDialogs, 0);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(mlt().producer()->get_length(), 75);
        edit(40);

        QCOMPARE(window().currentFile(), project);
        QVERIFY(window().on_actionSave_triggered());
        const QString saved = project;
        const QByteArray xml = TestSupport::readFile(saved);
        const QString path = savedPath.isEmpty() ? base.filePath("media/clip.mp4") : savedPath;
        QVERIFY2(xml.contains(">" + path.toUtf8() + "<"), xml.constData());
        QVERIFY(!xml.contains("root="));
        QCOMPARE(editIn(saved), 40);
        // Rendered by melt from an unrelated folder, every clip loads.
        QTemporaryDir elsewhere;
        const auto r = TestSupport::runIn(elsewhere.path(), "melt",
                                          {saved, "-consumer", "null", "real_time=-1", "terminate_on_pause=1"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.err.contains("ailed to load"), r.err.constData());

        // Opened again, it asks nothing either.
        settle();
        TestSupport::ModalAnswers again({}, [](QDialog* dialog) { dialog->reject(); });
        openFile(saved);
        QCOMPARE(again.texts, QStringList());
        QCOMPARE(again.otherDialogs, 0);
        QCOMPARE(window().currentFile(), saved);
    }

    void failedSaveKeepsTheEditsAndStopsWhatAskedForIt()
    {
        const QString project = makeProject("keep.mlt");
        openFile(project);
        // A folder where the project file should be: every write fails.
        const QString blocked = QFileInfo(project).path() + "/blocked.mlt";
        QVERIFY(QDir().mkpath(blocked));
        {
            TestSupport::ModalAnswers answers({QMessageBox::Ok});
            QVERIFY(!window().onProjectSaved(blocked, false));
            QCOMPARE(answers.texts.size(), 1);
            QVERIFY2(isSaveErrorWithReason(answers.texts.value(0)), qPrintable(answers.texts.value(0)));
            QCOMPARE(answers.icons.value(0), QMessageBox::Critical);
            QCOMPARE(window().currentFile(), project);
        }
        window().setCurrentFile(blocked);
        edit(20);
        {
            TestSupport::ModalAnswers answers({QMessageBox::Ok});
            QVERIFY(!window().on_actionSave_triggered());
            QCOMPARE(answers.texts.size(), 1);
            QVERIFY(isSaveErrorWithReason(answers.texts.value(0)));
            QVERIFY(window().isWindowModified());
        }
        // Opening another project: Yes to saving, the save fails, the open stops.
        const QString other = makeProject("other.mlt");
        Mlt::Producer* before = mlt().producer();
        {
            TestSupport::ModalAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
            openFile(other);
            QCOMPARE(answers.texts.value(0), kModifiedQuestion);
            QVERIFY(isSaveErrorWithReason(answers.texts.value(1)));
            QCOMPARE(mlt().producer(), before);
            QCOMPARE(mlt().producer()->get_out(), 20);
            QVERIFY(window().isWindowModified());
        }
        // Closing the window the same way: it stays open with the edits.
        {
            TestSupport::ModalAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
            QVERIFY(!window().close());
            QCOMPARE(answers.texts.value(0), kModifiedQuestion);
            QVERIFY(isSaveErrorWithReason(answers.texts.value(1)));
            QVERIFY(window().isVisible());
            QVERIFY(window().isWindowModified());
        }
        window().setCurrentFile(project);
    }

    void saveFailureSaysWhyOnScreen()
    {
        const QString project = makeProject("full.mlt");
        openFile(project);
        const QString target = QFileInfo(project).path() + "/full disk.mlt";
        TestSupport::ModalAnswers answers({QMessageBox::Ok});
        {
            // Writes beyond a few bytes fail, as on a full disk.
            TestSupport::FileSizeLimit limit(64);
            QVERIFY(!window().onProjectSaved(target, false));
        }
        QCOMPARE(answers.texts, QStringList(kSaveError + "\n\n" + QString::fromLocal8Bit(std::strerror(EFBIG))));
        QVERIFY(!QFileInfo::exists(target));
        settle();
    }

    void longNamesSaveWhereTheyFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("250 bytes") << QString(246, 'a') + ".mlt";
        QTest::newRow("250 bytes of two-byte letters") << QString(123, QChar(0xe9)) + ".mlt";
        QTest::newRow("255 bytes") << QString(251, 'b') + ".mlt";
    }

    void longNamesSaveWhereTheyFit()
    {
        QFETCH(QString, name);
        const QString project = makeProject("short.mlt");
        openFile(project);
        const QString folder = QFileInfo(project).path();
        const QString target = QDir(folder).filePath(name);
        QFile::copy(project, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        window().setCurrentFile(target);
        edit(30);
        {
            TestSupport::ModalAnswers answers({});
            QVERIFY(window().on_actionSave_triggered());
            QCOMPARE(answers.texts, QStringList());
            QCOMPARE(answers.unexpected, 0);
        }
        QCOMPARE(editIn(target), 30);
        // The permissions the file had stay.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QCOMPARE(QFile::permissions(target) & others, QFileDevice::Permissions());
        QVERIFY(!window().isWindowModified());
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList expected {name, "short.mlt"};
        expected.sort();
        QCOMPARE(left, expected);
        window().setCurrentFile(project);
        settle();
    }

    void nameLongerThanItsFolderTakesSaysSo()
    {
        const QString project = makeProject("fits.mlt");
        openFile(project);
        const QString target = QDir(QFileInfo(project).path()).filePath(QString(252, 'c') + ".mlt");
        const QString expected = "The file name is too long: it takes 256 bytes, and its folder takes names of at most "
                                 "255 bytes. Choose a shorter name.";
        {
            TestSupport::ModalAnswers answers({QMessageBox::Ok});
            QVERIFY(!window().onProjectSaved(target, false));
            QCOMPARE(answers.texts, QStringList{expected});
        }
        window().setCurrentFile(target);
        edit(40);
        {
            TestSupport::ModalAnswers answers({QMessageBox::Ok});
            QVERIFY(!window().on_actionSave_triggered());
            QCOMPARE(answers.texts, QStringList{expected});
            QVERIFY(window().isWindowModified());
        }
        window().setCurrentFile(project);
        settle();
    }

    // Autosave and recovery

    void autosaveWritesTheEditsWhileUnsaved()
    {
        // The program's own interval; the hook below only shortens it here.
        QCOMPARE(window().autosaveTimer().interval(), 60000);
        QVERIFY(window().autosaveTimer().isActive());

        const QString project = makeProject("auto.mlt");
        openFile(project);
        const QString copy = window().autosaveFileName();
        QVERIFY(copy.isEmpty() || !QFileInfo::exists(copy));
        window().setAutosaveIntervalForTest(100);

        // Nothing unsaved: nothing written, however late the timer comes under load.
        QSignalSpy ticks(&window().autosaveTimer(), &QTimer::timeout);
        QTest::qWait(400);
        QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty(), 20000);
        QVERIFY(!QFileInfo::exists(AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt"));

        edit(33);
        const QString expected = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(expected).size() > 0, 5000);
        QCOMPARE(window().autosaveFileName(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(editIn(expected), 33, 5000);
        // Media paths are absolute in the copy; it plays from anywhere.
        QVERIFY2(TestSupport::readFile(expected).contains(QFileInfo(project).path().toUtf8() + "/media/clip.mp4"), TestSupport::readFile(expected).constData());

        // A save drops the copy and the timer writes no more.
        QVERIFY(window().on_actionSave_triggered());
        QVERIFY(!QFileInfo::exists(expected));
        ticks.clear();
        QTest::qWait(400);
        QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty(), 20000);
        QVERIFY(!QFileInfo::exists(expected));
        window().setAutosaveIntervalForTest(60000);
    }

    // A long edit (a paste of thousands of entries) runs under a progress dialog:
    // the copy is not taken half-way through it, but once it has ended.
    void autosaveWaitsForTheEndOfALongEdit()
    {
        const QString project = makeProject("long edit.mlt");
        openFile(project);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        auto task = std::make_unique<LongUiTask>(QStringLiteral("Append to track"));
        edit(21);
        QSignalSpy ticks(&window().autosaveTimer(), &QTimer::timeout);
        window().setAutosaveIntervalForTest(100);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 20000);
        QThreadPool::globalInstance()->waitForDone(60000);
        QCOMPARE(editIn(copy), -1);
        window().setAutosaveIntervalForTest(60000);
        task.reset();
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 21, 10000);
    }

    // The copy's text is made beside the window, which goes on with the next edit
    // meanwhile; the copy holds the project as it was when the timer fired.
    void autosaveTextIsMadeWhileTheWindowGoesOn()
    {
        const QString project = makeProject("going on.mlt");
        openFile(project);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        const QString release = m_dir.filePath("release the copy");
        edit(31);
        AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild::Held, QFile::encodeName(release));
        QVERIFY(QMetaObject::invokeMethod(&window(), "onAutosaveTimeout"));
        AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild::Normal);
        edit(32);
        // A tick while the text is being made starts no second copy, which could end first.
        QVERIFY(QMetaObject::invokeMethod(&window(), "onAutosaveTimeout"));
        QCoreApplication::processEvents();
        QCOMPARE(editIn(copy), -1);
        TestSupport::writeFile(release, "now");
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 31, 20000);
        QThreadPool::globalInstance()->waitForDone(60000);
        QCOMPARE(editIn(copy), 31);
        QVERIFY(QFile::remove(release));
    }

    // Under a container's limit that leaves no room for a copy of the process, the
    // window makes the text itself, and says that memory is low.
    void autosaveInATightContainerMakesItsTextHere()
    {
        const QString project = makeProject("tight container.mlt");
        openFile(project);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        const QString release = m_dir.filePath("release the tight copy");
        QTemporaryDir cgroups;
        TestSupport::layOutMemoryCgroup(cgroups.path(), "101000000", "100000000");
        qputenv("QOVRA_CGROUP_ROOT", QFile::encodeName(cgroups.path()));
        // A copy of the process, were one made, would hold its text until released.
        AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild::Held, QFile::encodeName(release));
        auto restore = qScopeGuard([&release] {
            qunsetenv("QOVRA_CGROUP_ROOT");
            AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild::Normal);
            TestSupport::writeFile(release, "now");
            QThreadPool::globalInstance()->waitForDone(60000);
            QFile::remove(release);
        });
        edit(51);
        TestSupport::ModalAnswers answers({QMessageBox::Ignore});
        QVERIFY(QMetaObject::invokeMethod(&window(), "onAutosaveTimeout"));
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 51, 20000);
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.value(0).startsWith("You are running low on available memory!"),
                 qPrintable(answers.texts.value(0)));
    }

    void autosaveTextIsMadeHereWhenItsProcessFails_data()
    {
        QTest::addColumn<int>("child");
        QTest::newRow("stuck") << int(AutosaveSnapshot::TestChild::Stuck);
        QTest::newRow("failing") << int(AutosaveSnapshot::TestChild::Failing);
    }

    // A copy of the process that never writes, or fails, leaves the copy to the window.
    void autosaveTextIsMadeHereWhenItsProcessFails()
    {
        QFETCH(int, child);
        const QString project = makeProject("failing copy.mlt");
        openFile(project);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        edit(41);
        TestSupport::LogRecorder log;
        AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild(child));
        QVERIFY(QMetaObject::invokeMethod(&window(), "onAutosaveTimeout"));
        AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild::Normal);
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 41, 30000);
        QVERIFY(log.contains("the copy of the process did not write the autosave text"));
        QCOMPARE(log.contains("is stuck; it is ended"), child == int(AutosaveSnapshot::TestChild::Stuck));
    }

    // Writing the project, by the autosave or by a save, leaves the project that plays
    // as it was: the file gets the project's own properties, the timeline does not,
    // and an undo puts back exactly what the edits changed.
    void writingTheProjectLeavesItAsItWas()
    {
        const QString project = makeProject("unchanged.mlt");
        openFile(project);
        edit(40);
        Mlt::Producer* playing = mlt().producer();
        QVERIFY(playing && playing->is_valid());
        const QStringList marks {"kadrion:projectAudioChannels", "kadrion:projectFolder"};
        auto marked = [&marks](const QString& xml) {
            return std::count_if(marks.cbegin(), marks.cend(), [&xml](const QString& mark) { return xml.contains(mark); });
        };
        QCOMPARE(marked(mlt().XML(playing)), 0);
        window().setAutosaveIntervalForTest(100);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 40, 10000);
        window().setAutosaveIntervalForTest(60000);
        QCOMPARE(marked(QString::fromUtf8(TestSupport::readFile(copy))), 2);
        QCOMPARE(marked(mlt().XML(playing)), 0);
        const QString saved = m_dir.filePath("written.mlt");
        QVERIFY(mlt().saveXML(saved, playing));
        QCOMPARE(marked(QString::fromUtf8(TestSupport::readFile(saved))), 2);
        QCOMPARE(marked(mlt().XML(playing)), 0);
        QVERIFY(QFile::remove(saved));
    }

    void recoveryBringsTheEditsBack_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("recover") << int(QMessageBox::Yes);
        QTest::newRow("decline") << int(QMessageBox::No);
    }

    void recoveryBringsTheEditsBack()
    {
        QFETCH(int, answer);
        const QString project = makeProject("crash.mlt");
        openFile(project);
        edit(25);
        window().setAutosaveIntervalForTest(100);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 25, 5000);
        window().setAutosaveIntervalForTest(60000);
        // A copy being written in the pool lands before it is read.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        // What a crash leaves: the copy on disk and the project as last saved.
        const QByteArray written = TestSupport::readFile(copy);
        {
            TestSupport::ModalAnswers answers({QMessageBox::No});
            window().on_actionClose_triggered();
            QCOMPARE(answers.texts, QStringList(kModifiedQuestion));
        }
        QVERIFY(!QFileInfo::exists(copy));
        TestSupport::writeFile(copy, written);

        TestSupport::ProducersOpened opened(window());
        TestSupport::ModalAnswers answers({QMessageBox::StandardButton(answer)});
        openFile(project);
        QCOMPARE(answers.texts, QStringList(kRecoverQuestion));
        QCOMPARE(answers.icons.value(0), QMessageBox::Question);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(window().currentFile(), project);
        QCOMPARE(KadrionSettings::singleton().recent().value(0), project);
        if (answer == QMessageBox::Yes) {
            QCOMPARE(mlt().producer()->get_int("kadrion:note"), 25);
            QVERIFY(window().isWindowModified());
            QCOMPARE(window().autosaveFileName(), copy);
            // Save puts the recovered edits into the project itself.
            QVERIFY(window().on_actionSave_triggered());
            QCOMPARE(editIn(project), 25);
        } else {
            QCOMPARE(mlt().producer()->get_int("kadrion:note"), 0);
            QVERIFY(!window().isWindowModified());
            QVERIFY(!QFileInfo::exists(copy));
        }
        // Either way the next open asks nothing.
        settle();
        TestSupport::ModalAnswers again({});
        openFile(project);
        QCOMPARE(again.texts, QStringList());
    }

    void untitledWorkIsRecoveredAtStart()
    {
        // Nothing to offer: the untitled project shows nothing at all.
        {
            QSignalSpy failed(&window(), &MainWindow::openFailed);
            TestSupport::ModalAnswers answers({});
            openFile(window().untitledProjectPath());
            QCOMPARE(answers.texts, QStringList());
            QCOMPARE(answers.unexpected, 0);
            QCOMPARE(failed.count(), 0);
        }
        // A clip edited without any project autosaves as the untitled project.
        const QString clip = QFileInfo(makeProject("unused.mlt")).path() + "/media/clip.mp4";
        openFile(clip);
        edit(15);
        window().setAutosaveIntervalForTest(100);
        const QString copy =
            AutoSaveFile::path() + "/" + AutoSaveFile::hashName(window().untitledProjectPath()) + ".mlt";
        QTRY_COMPARE_WITH_TIMEOUT(editIn(copy), 15, 5000);
        window().setAutosaveIntervalForTest(60000);
        // A copy being written in the pool lands before it is read.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        const QByteArray written = TestSupport::readFile(copy);
        {
            TestSupport::ModalAnswers answers({QMessageBox::No});
            window().on_actionClose_triggered();
        }
        QVERIFY(!QFileInfo::exists(copy));
        TestSupport::writeFile(copy, written);

        // What start-up does with no file given.
        {
            TestSupport::ModalAnswers answers({QMessageBox::Yes});
            openFile(window().untitledProjectPath());
            QCOMPARE(answers.texts, QStringList(kRecoverQuestion));
        }
        QCOMPARE(mlt().producer()->get_out(), 15);
        QCOMPARE(mlt().producer()->get_int("kadrion:note"), 15);
        QVERIFY(window().isWindowModified());
        QCOMPARE(window().currentFile(), QString());
        // The untitled project never reaches the recent list.
        QVERIFY(!KadrionSettings::singleton().recent().contains(window().untitledProjectPath()));
        QCOMPARE(window().autosaveFileName(), copy);
        TestSupport::ModalAnswers discard({QMessageBox::No});
        window().on_actionClose_triggered();
        QCOMPARE(discard.texts, QStringList(kModifiedQuestion));
        QCOMPARE(window().autosaveFileName(), QString());
        QVERIFY(!QFileInfo::exists(copy));
    }

    void unopenableAutosaveCopyIsKept()
    {
        const QString project = makeProject("locked.mlt");
        QDir().mkpath(AutoSaveFile::path());
        // A copy the program cannot open for writing.
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        const QString target = m_dir.filePath("not-a-file");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(target, copy));

        TestSupport::ProducersOpened opened(window());
        TestSupport::ModalAnswers answers({QMessageBox::Yes});
        openFile(project);
        QCOMPARE(answers.texts, QStringList(kRecoverQuestion));
        QCOMPARE(opened.count(), 1);
        QVERIFY(!window().isWindowModified());
        QCOMPARE(mlt().producer()->get_out(), 74);
        QVERIFY(QFileInfo(copy).isSymLink());
        QFile::remove(copy);
    }

    // Closing

    void closeAndNewAskFirst()
    {
        const QString project = makeProject("close.mlt");
        openFile(project);
        edit(10);
        {
            TestSupport::ModalAnswers answers({QMessageBox::Cancel});
            QVERIFY(!window().close());
            QCOMPARE(answers.texts, QStringList(kModifiedQuestion));
            QCOMPARE(answers.icons.value(0), QMessageBox::Warning);
            QVERIFY(window().isVisible());
            QVERIFY(window().isWindowModified());
        }
        {
            TestSupport::ModalAnswers answers({QMessageBox::Cancel});
            window().on_actionNew_triggered();
            QCOMPARE(answers.texts, QStringList(kModifiedQuestion));
            QCOMPARE(window().currentFile(), project);
        }
        TestSupport::ModalAnswers answers({QMessageBox::No});
        window().on_actionClose_triggered();
        QCOMPARE(answers.texts, QStringList(kModifiedQuestion));
        QCOMPARE(window().currentFile(), QString());
        QVERIFY(window().windowTitle().startsWith("Untitled"));
        QVERIFY(!window().isWindowModified());
        QCOMPARE(window().autosaveFileName(), QString());
        QVERIFY(mlt().URL().isEmpty());
    }

    // Last: the window stays closed afterwards.
    void restartClosesAfterTheQuestions()
    {
        const QString project = makeProject("restart.mlt");
        openFile(project);
        edit(12);
        window().setAutosaveIntervalForTest(100);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copy), 5000);

        QSignalSpy shutDown(&window(), &MainWindow::aboutToShutDown);
        TestSupport::ModalAnswers answers({QMessageBox::No});
        window().requestRestart();
        QCOMPARE(answers.texts, QStringList(kModifiedQuestion));
        QCOMPARE(window().exitCode(), 42);
        QCOMPARE(shutDown.count(), 1);
        QVERIFY(!window().isVisible());
        // Declining the save drops the copy, and no autosave runs after the close.
        QVERIFY(!QFileInfo::exists(copy));
        window().setWindowModified(true);
        // A negative check: the stopped timer must not write within several of its intervals.
        QTest::qWait(400);
        QVERIFY(!QFileInfo::exists(copy));
    }
};

QTEST_MAIN(TestSaveRoad)
#include "tst_saveroad.moc"
