#include <QDir>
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
        window.openMultiple(QStringList {b, a});
        QCOMPARE(QString::fromUtf8(Mlt::Controller::singleton().producer()->get("resource")), b);
        QTRY_COMPARE_WITH_TIMEOUT(bin->rowCount(), 2, 90000);
        QCOMPARE(window.undoStack()->count() - undoBefore, 2);
        QStringList resources;
        for (int row = 0; row < 2; ++row) {
            std::unique_ptr<Mlt::ClipInfo> info(bin->playlist()->clip_info(row));
            resources << QFileInfo(QString::fromUtf8(info->resource)).fileName();
        }
        QCOMPARE(resources, QStringList({"b.mp4", "a.mp4"}));
    }
};

QTEST_MAIN(TestOpenMultiple)
#include "tst_openmultiple.moc"
