/*
 * Hands the window several files in one call and checks what reaches the player and the media bin.
 * The first file is current as soon as the call returns, while the bin fills later, so its row
 * count is polled. Both tests use the same window and bin, and the second counts from the rows it
 * finds there.
 */
#include <QDir>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <Mlt.h>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "testsupport.h"

// Several files given at once: the first plays, and once the engine has started
// every file is in the media bin, in the order of the sorted list, as one undoable append each.
class TestOpenMultiple : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void firstFilePlaysAndAllGoToTheBin()
    {
        QTemporaryDir dir;
        const QString b = TestSupport::makeVideo(dir.filePath("b.mp4"), 1.0);
        const QString a = TestSupport::makeVideo(dir.filePath("a.mp4"), 1.0);
        MainWindow& window = MainWindow::singleton();
        PlaylistModel* bin = window.playlistModel();
        QVERIFY(bin);
        const int undoBefore = window.undoStack()->count();
        // b comes before a on purpose: a bin sorted by name would fail the comparison at the end.
        window.openMultiple(QStringList {b, a});
        QCOMPARE(QString::fromUtf8(Mlt::Controller::singleton().producer()->get("resource")), b);
        // An exact 2 needs a bin that is empty at the start, so this test has to run before the
        // other one adds rows.
        QTRY_COMPARE_WITH_TIMEOUT(bin->rowCount(), 2, 90000);
        QCOMPARE(window.undoStack()->count() - undoBefore, 2);
        QStringList resources;
        for (int row = 0; row < 2; ++row) {
            std::unique_ptr<Mlt::ClipInfo> info(bin->playlist()->clip_info(row));
            resources << QFileInfo(QString::fromUtf8(info->resource)).fileName();
        }
        QCOMPARE(resources, QStringList({"b.mp4", "a.mp4"}));
    }

    // A picture too large to decode among them is refused from its header, with the
    // bin's own message, and the other files still go in.
    void oversizedPictureAmongThemIsRefused_data()
    {
        // The place of the oversized picture in the list: 0 gives b-huge, a, c and 1 gives a,
        // b-huge, c. At 0 it is also the file that would play first.
        QTest::addColumn<int>("at");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
    }

    void oversizedPictureAmongThemIsRefused()
    {
        QFETCH(int, at);
        QTemporaryDir dir;
        const QString first = TestSupport::makeVideo(dir.filePath("a.mp4"), 1.0);
        // Decoded at four bytes a pixel, 30000 x 30000 would take 3.6 GB, far above the growth
        // allowed below.
        const QString huge = TestSupport::writeClaimingPng(dir.filePath("b-huge.png"), 30000, 30000);
        const QString last = TestSupport::makeVideo(dir.filePath("c.mp4"), 1.0);
        MainWindow& window = MainWindow::singleton();
        PlaylistModel* bin = window.playlistModel();
        QVERIFY(bin);
        const int rows = bin->rowCount();
        // Both data rows expect the same text, so a message left by the first could pass for the
        // second's.
        window.statusBar()->clearMessage();
        // The peak only ever rises. Without the reset, an earlier high mark could hide what this
        // open uses.
        TestSupport::resetPeakMemory();
        const qint64 peakBefore = TestSupport::peakMemory();
        QVERIFY(peakBefore > 0);
        TestSupport::LogRecorder log;

        QStringList files {first, last};
        files.insert(at, huge);
        window.openMultiple(files);
        QTRY_COMPARE_WITH_TIMEOUT(bin->rowCount(), rows + 2, 20000);
        const QString refusal =
            "b-huge.png was not added: the picture is 30000 x 30000 pixels, larger than 16384 pixels a side.";
        QCOMPARE(window.statusBar()->currentMessage(), refusal);
        QVERIFY(log.contains(refusal));
        QStringList resources;
        // Starts at the old row count, since entries of earlier runs stay in the bin.
        for (int row = rows; row < bin->rowCount(); ++row) {
            std::unique_ptr<Mlt::ClipInfo> info(bin->playlist()->clip_info(row));
            resources << QFileInfo(QString::fromUtf8(info->resource)).fileName();
        }
        QCOMPARE(resources, QStringList({"a.mp4", "c.mp4"}));
        const qint64 growth = TestSupport::peakMemory() - peakBefore;
        // The figures are in kB, so the limit of 200 * 1024 is 200 MB.
        QVERIFY2(growth < 200 * 1024, qPrintable(QString("peak memory grew by %1 kB").arg(growth)));
    }
};

QTEST_MAIN(TestOpenMultiple)
#include "tst_openmultiple.moc"
