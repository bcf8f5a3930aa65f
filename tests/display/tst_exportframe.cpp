/*
 * Runs Export Frame on a live player, fills in the file dialog from code and checks what comes
 * out: the picture file, the Recent list or the error shown. The first three tests load their own
 * media and wait until the player shows it. The last one exports whatever the player still holds,
 * so it depends on running after them. All share one window and one engine, which are shut down
 * once at the end.
 */
#include <QtTest>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <Mlt.h>

#include "docks/recentdock.h"
#include "glwidget.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// An open has settled once its delayed start plays and the player shows a frame of it.
class OpenSettled
{
public:
    // Returns at once for signals that came before the call, because the spies keep what they
    // recorded. A timeout fails the test but leaves just this function.
    void wait()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_played.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_shown.isEmpty(), 30000);
    }

private:
    // Both spies start listening when the object is created. It must therefore be made after the
    // old playback is stopped and before open(), or it would count frames of the previous media or
    // miss the start of the new.
    QSignalSpy m_played {MainWindow::singleton().player(), &Player::played};
    QSignalSpy m_shown {qobject_cast<Mlt::GLWidget*>(Mlt::Controller::singleton().videoWidget()),
                        &Mlt::GLWidget::frameDisplayed};
};

} // namespace

// Export Frame on the real OpenGL player: the frame on screen lands in a picture file
// at the size the viewer sees, and the file joins the Recent list.
class TestExportFrame : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("exportframe-XXXXXX")};

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        JobQueue::singleton().cleanup();
        Mlt::Controller::singleton().stop();
        Mlt::Controller::singleton().close();
    }

    void displayedFrameIsWrittenAtTheDisplaySize()
    {
        // Non-square pixels: 720 x 576 stored, 768 x 576 seen.
        const QString clip = makeVideo(m_dir.filePath("clip.mp4"), 1.0, "320x240");
        const QString project = meltProject(m_dir.filePath("pal.mlt"), {clip, "-profile", "dv_pal"});
        QVERIFY(!project.isEmpty());
        KadrionSettings::singleton().setProxyEnabled(false);
        Mlt::Controller::singleton().stop();
        OpenSettled settled;
        MainWindow::singleton().open(project);
        QTRY_VERIFY_WITH_TIMEOUT(Mlt::Controller::singleton().producer(), 10000);
        const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        // Confirms that the project's own video mode is in force, on which the expected picture
        // size depends.
        QCOMPARE(profile.width(), 720);
        settled.wait();

        const QString target = m_dir.filePath("frame.png");
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            // The name field itself: the folder view may still be loading.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        MainWindow::singleton().findChild<QAction*>("actionExportFrame")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 15000);
        const QImage frame(target);
        // The height stays at 576 and the width follows from the 4:3 display: 576 * 4 / 3 = 768.
        QCOMPARE(frame.size(), QSize(768, 576));
        // A blank picture would have one colour, so this shows that real content was written.
        QVERIFY(colourCount(frame) > 2);
        // The newest entry comes first in the list.
        QCOMPARE(MainWindow::singleton().recentDock()->recent().value(0), target);
    }

    void wideFrameOfNarrowPixelsIsWrittenUnderTheProposedName()
    {
        // 1440 x 1080 stored, 16:9 seen.
        const QString clip = makeVideo(m_dir.filePath("hdv.mp4"), 1.0, "320x240");
        const QString project = meltProject(m_dir.filePath("hdv.mlt"), {clip, "-profile", "hdv_1080_25p"});
        QVERIFY(!project.isEmpty());
        Mlt::Controller::singleton().stop();
        OpenSettled settled;
        MainWindow::singleton().open(project);
        // The previous test left a width of 720, so waiting for 1440 shows that the new project
        // has loaded. A producer alone could still be the old one.
        QTRY_COMPARE_WITH_TIMEOUT(Mlt::Controller::singleton().profile().width(), 1440, 10000);
        settled.wait();
        // The folder and suffix from which the test expects the dialog's proposal to be made. The
        // file is later looked for in this folder.
        KadrionSettings::singleton().setSavePath(m_dir.path());
        KadrionSettings::singleton().setExportFrameSuffix(".png");

        QString proposed;
        // Reads the proposed name and accepts it unchanged. The name is filled in when the dialog
        // appears, which is why the test waits for it below.
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        MainWindow::singleton().findChild<QAction*>("actionExportFrame")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!proposed.isEmpty(), 15000);
        // Three groups of two digits and one of three, as in 00_00_01_012.
        QVERIFY2(QRegularExpression("^Qovra_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\d\\.png$").match(proposed).hasMatch(),
                 qPrintable(proposed));
        const QString target = m_dir.filePath(proposed);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 15000);
        // The stored width of 1440 is stretched by 4/3 to 1920, while the height stays the same.
        QCOMPARE(QImage(target).size(), QSize(1920, 1080));
        // Polled, since the file may be on disk before the list is updated.
        QTRY_COMPARE(MainWindow::singleton().recentDock()->recent().value(0), target);
    }

    // Paused, the player shows no new frame by itself: the export asks for the one on screen.
    void pausedPlayerExportsTheFrameOnScreen()
    {
        const QString clip = makeVideo(m_dir.filePath("paused.mp4"), 2.0, "320x240");
        mlt().stop();
        window().open(clip);
        QTRY_VERIFY_WITH_TIMEOUT(mlt().producer() && mlt().producer()->is_valid(), 10000);
        auto* video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        QVERIFY(video);
        // Played, then paused as a user pauses it.
        QSignalSpy shown(video, &Mlt::GLWidget::frameDisplayed);
        // Several frames prove that playback is running, so the key press below really pauses it.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() > 3, 15000);
        QTest::keyClick(&window(), Qt::Key_K);
        QTRY_VERIFY_WITH_TIMEOUT(mlt().isPaused(), 10000);
        // The pause shows the frame it stops at; then the consumer has taken every
        // refresh asked of it and the count of frames shown stays as it is.
        const int position = mlt().producer()->position();
        int seen = -1;
        // Needs two equal counts in a row, the newest frame at the paused position and no refresh
        // pending. Reading last() is valid because more than three frames were already recorded.
        auto settled = [&] {
            const bool same = shown.count() == seen;
            seen = shown.count();
            return same && shown.last().at(0).value<SharedFrame>().get_position() == position
                   && mlt().consumer()->get_int("refresh") == 0;
        };
        auto lastShown = [&] {
            QStringList frames;
            // Lists at most the last six frames: with 10 recorded it starts at index 4, with 4 it
            // starts at 0.
            for (int i = qMax(0, shown.count() - 6); i < shown.count(); ++i) {
                const auto frame = shown.at(i).at(0).value<SharedFrame>();
                frames << QString("%1 at speed %2").arg(frame.get_position()).arg(frame.get_double("_speed"));
            }
            return QString("paused at %1, now at %2, refresh %3, last shown: %4")
                .arg(position)
                .arg(mlt().producer()->position())
                .arg(mlt().consumer()->get_int("refresh"))
                .arg(frames.join(", "));
        };
        QVERIFY2(QTest::qWaitFor(settled, 10000), qPrintable(lastShown()));
        const QString target = m_dir.filePath("paused.png");
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        // Uses the keyboard shortcut, where the other tests trigger the action directly.
        QTest::keyClick(&window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 15000);
        const QImage frame(target);
        QVERIFY(!frame.isNull());
        QVERIFY(colourCount(frame) > 2);
        // Exporting must neither resume playback nor move the position.
        QVERIFY(mlt().isPaused());
        QCOMPARE(mlt().producer()->position(), position);
    }

    void frameThatCannotBeWrittenSaysSoAndStaysOutOfRecent()
    {
        const QStringList before = MainWindow::singleton().recentDock()->recent();
        // Linux refuses new files in this directory, whatever the user's rights, so the write is
        // sure to fail.
        const QString target = "/proc/1/frame.png";
        QStringList texts;
        bool answered = false;
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            // Registered from within the file dialog's answer, so that it applies to the message
            // box that follows and not to the file dialog itself.
            answerNext<QMessageBox>([&](QMessageBox* box) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }, &answered);
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        // Set up before the trigger so that a message shown right away is recorded too.
        QSignalSpy status(MainWindow::singleton().statusBar(), &QStatusBar::messageChanged);
        MainWindow::singleton().findChild<QAction*>("actionExportFrame")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
        QVERIFY2(texts.value(0).startsWith("Unable to write file"), qPrintable(texts.value(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 5000);
        // The status bar gives just the file name, without its folder.
        QVERIFY(status.last().at(0).toString().startsWith("Unable to write file frame.png"));
        // The whole list is compared, so a failed export may neither add an entry nor reorder the
        // others.
        QCOMPARE(MainWindow::singleton().recentDock()->recent(), before);
    }
};

QTEST_MAIN(TestExportFrame)
#include "tst_exportframe.moc"
