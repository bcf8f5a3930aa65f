#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <Mlt.h>

#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/newprojectfolder.h"

using TestSupport::window;

// A new user's first steps: the file dialogs list the media of a folder, and a
// project made on the start page keeps its name and file once media is added.
class TestFirstProject : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_media;

    // The file names the dialog lists in its folder, once it lists at least those expected.
    static QStringList listedFiles(QFileDialog* dialog, const QStringList& expected)
    {
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model)
            return {QStringLiteral("(no file model)")};
        QStringList names;
        auto list = [&] {
            names.clear();
            const QModelIndex folder = model->index(dialog->directory().absolutePath());
            for (int row = 0; row < model->rowCount(folder); ++row) {
                const QModelIndex index = model->index(row, 0, folder);
                if (!model->isDir(index))
                    names << model->fileName(index);
            }
            names.sort();
            return std::all_of(expected.cbegin(), expected.cend(),
                               [&names](const QString& name) { return names.contains(name); });
        };
        // What is listed by then is returned either way; the caller compares it.
        if (!QTest::qWaitFor(list, 20000))
            qWarning() << "the dialog listed" << names;
        return names;
    }

    // Clicks the media page's Add Media button; the dialog lists its folder into *listed
    // and opens the chosen file, or is cancelled when there is none.
    void addMedia(const QStringList& expected, QStringList* listed, const QString& chosen = QString())
    {
        bool seen = false;
        TestSupport::answerNext<QFileDialog>([=](QFileDialog* dialog) {
            *listed = listedFiles(dialog, expected);
            if (chosen.isEmpty()) {
                dialog->reject();
                return;
            }
            // The name is typed into the name field, as a user does, and Open clicked once
            // the dialog offers it. (QFileDialog::selectFile leaves a field that has the
            // focus as it is.) The dialog looks at the name only when the text changes, and
            // enables Open from its own file list, which a loaded machine may fill late: the
            // name is typed again while Open stays disabled.
            QPushButton* open = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QElapsedTimer sinceTyped;
            auto offered = [open, name, chosen, &sinceTyped] {
                if (!open->isEnabled() && (!sinceTyped.isValid() || sinceTyped.elapsed() > 250)) {
                    name->clear();
                    name->setText(chosen);
                    sinceTyped.start();
                }
                return open->isEnabled();
            };
            if (QTest::qWaitFor(offered, 20000)) {
                open->click();
            } else {
                qWarning() << "Open stays disabled for" << name->text() << "in" << dialog->directory().path()
                           << "; accepting the name";
                QMetaObject::invokeMethod(dialog, "accept");
            }
            // A name the dialog does not take leaves it open.
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000)) {
                qWarning() << "the file dialog did not take" << chosen;
                dialog->reject();
            }
        }, &seen);
        auto* add = window().mediaPage()->findChild<QPushButton*>("addFilesButton");
        QVERIFY(add);
        add->click();
        QVERIFY(seen);
    }

    NewProjectFolder* startPage() { return window().player()->startPage(); }

    QString startProject(const QString& name)
    {
        TestSupport::closeWindowProject(window());
        startPage()->findChild<QLineEdit*>("projectNameLineEdit")->setText(name);
        startPage()->findChild<QPushButton*>("startButton")->click();
        return QDir(m_dir.filePath("projects/" + name)).filePath(name + ".mlt");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        KadrionSettings::singleton().setProjectsFolder(m_dir.filePath("projects"));
        QVERIFY(QDir().mkpath(m_dir.filePath("projects")));
        m_media = m_dir.filePath("media");
        using namespace TestSupport;
        makeVideo(m_media + "/clip.mp4", 1.0, "176x144");
        makeVideo(m_media + "/second.mp4", 1.0, "176x144");
        makeImage(m_media + "/still.png", "176x144");
        makeImage(m_media + "/logo.png", "176x144");
        makeImage(m_media + "/CAMERA.JPG", "176x144");
        makeMedia(m_media + "/clip.hevc", {"testsrc2=size=176x144:rate=25:duration=1"}, {"-c:v", "libx265"});
        makeAudio(m_media + "/tone.wav", 1.0);
        makeMedia(m_media + "/broadcast.ts", {"testsrc2=size=176x144:rate=25:duration=1"});
        makeAudio(m_media + "/tone.flac", 1.0);
        makeMedia(m_media + "/voice.opus", {"sine=duration=1"}, {"-c:a", "libopus"});
        writeFile(m_media + "/notes.txt", "not media\n");
        writeFile(m_media + "/list.csv", "a,b\n");
        KadrionSettings::singleton().setOpenPath(m_media);
        QVERIFY(showWindow());
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    void addMediaListsEveryMediaFileOfTheFolder()
    {
        TestSupport::closeWindowProject(window());
        const QStringList media {"CAMERA.JPG", "broadcast.ts", "clip.hevc", "clip.mp4", "logo.png",
                                 "second.mp4", "still.png", "tone.flac", "tone.wav", "voice.opus"};
        QStringList listed;
        addMedia(media, &listed);
        QCOMPARE(listed, media);
    }

    void addMediaOpensTheChosenMp4()
    {
        TestSupport::closeWindowProject(window());
        QStringList listed;
        addMedia({"clip.mp4"}, &listed, "clip.mp4");
        QTRY_COMPARE_WITH_TIMEOUT(window().playlistModel()->rowCount(), 1, 60000);
        QCOMPARE(TestSupport::binRows(*window().playlistModel()).first().section(' ', 0, 0), QString("clip.mp4"));
    }

    void startPageProjectKeepsItsNameWhenTheFirstFileIsAdded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("video") << "clip.mp4";
        QTest::newRow("picture") << "still.png";
    }

    void startPageProjectKeepsItsNameWhenTheFirstFileIsAdded()
    {
        QFETCH(QString, file);
        const QString name = QStringLiteral("first-") + QTest::currentDataTag();
        const QString project = startProject(name);
        QVERIFY(QFileInfo::exists(project));
        QStringList listed;
        addMedia({file}, &listed, file);
        QTRY_COMPARE_WITH_TIMEOUT(window().playlistModel()->rowCount(), 1, 60000);
        QCOMPARE(window().currentFile(), project);
        QVERIFY2(window().windowTitle().startsWith(name + ".mlt"), qPrintable(window().windowTitle()));

        TestSupport::ModalAnswers answers({});
        QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answers.otherDialogs + answers.unexpected, 0);
        QVERIFY(!window().isWindowModified());
        QVERIFY2(TestSupport::readFile(project).contains(file.toUtf8()), TestSupport::readFile(project).constData());
        QVERIFY(TestSupport::meltPlays(project));
        QVERIFY(TestSupport::meltFrameCount(project) > 0);
    }

    void imageSequenceIsAsLongAsItsPictures()
    {
        const QString pictures = m_dir.filePath("sequence");
        TestSupport::makeMedia(pictures + "/shot%04d.png", {"testsrc2=size=176x144:rate=25"},
                               {"-frames:v", "75", "-start_number", "1"});
        QVERIFY(QFileInfo::exists(pictures + "/shot0075.png"));
        const QString project = startProject("sequence");
        // The road of a file named on the command line.
        TestSupport::openInWindow(window(), pictures + "/shot%04d.png");
        Mlt::Producer* opened = Mlt::Controller::singleton().producer();
        QVERIFY(opened && opened->is_valid());
        QCOMPARE(opened->get_length(), 75);
        QCOMPARE(opened->get_playtime(), 75);
        QCOMPARE(opened->get_int("kadrion_sequence"), 1);

        TestSupport::ModalAnswers answers({});
        QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answers.otherDialogs + answers.unexpected, 0);
        QCOMPARE(TestSupport::meltFrameCount(project), 75);
        // Played again from the saved project, it still ends with its last picture.
        TestSupport::openInWindow(window(), project);
        QTRY_VERIFY(Mlt::Controller::singleton().producer() && Mlt::Controller::singleton().producer()->is_valid());
        QCOMPARE(Mlt::Controller::singleton().producer()->get_playtime(), 75);
    }
};

QTEST_MAIN(TestFirstProject)
#include "tst_firstproject.moc"
