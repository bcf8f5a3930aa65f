#include <QtTest>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <Mlt.h>

#include "docks/recentdock.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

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
        MainWindow::singleton().show();
        QVERIFY(QTest::qWaitForWindowExposed(&MainWindow::singleton()));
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
        MainWindow::singleton().open(project);
        QTRY_VERIFY_WITH_TIMEOUT(Mlt::Controller::singleton().producer(), 10000);
        const Mlt::Profile& profile = Mlt::Controller::singleton().profile();
        QCOMPARE(profile.width(), 720);
        QTest::qWait(500);

        const QString target = m_dir.filePath("frame.png");
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            // The name field itself: the folder view may still be loading.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        MainWindow::singleton().findChild<QAction*>("actionExportFrame")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 15000);
        const QImage frame(target);
        QCOMPARE(frame.size(), QSize(768, 576));
        QVERIFY(colourCount(frame) > 2);
        QCOMPARE(MainWindow::singleton().recentDock()->recent().value(0), target);
    }
};

QTEST_MAIN(TestExportFrame)
#include "tst_exportframe.moc"
