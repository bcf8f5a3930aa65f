/*
 * Saves a one-clip playlist as a project, opens it in the main window with the GPU player setting
 * on, and checks when the clip's image appears. Each data row first closes the project the shared
 * window still holds, then opens its own and finds no image once the thread pool is idle. Only
 * after that does it call processMultipleFiles() by hand and wait for the image.
 */
#include <QtTest>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "commands/playlistcommands.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "models/updatethumbnailtask.h"
#include "settings.h"
#include "testsupport.h"

// With GPU effects the media bin of an opened project gets its thumbnails once the
// engine runs, alone or with the files opened beside it, not while the project loads.
class TestGpuBinThumbnails : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("gputhumbs-XXXXXX")};

    static Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

    static bool hasThumbnail(PlaylistModel& bin, int row)
    {
        // clip_info() hands over a new object, so the scoped pointer frees it. A missing clip or
        // producer counts as no thumbnail.
        QScopedPointer<Mlt::ClipInfo> info(bin.playlist()->clip_info(row));
        return info && info->producer && info->producer->get_data(UpdateThumbnailTask::kInImage);
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        // Read when the window is made.
        KadrionSettings::singleton().setPlayerGPU(true);
        KadrionSettings::singleton().setPlaylistThumbnails("small");
        MainWindow::singleton().show();
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().close();
        QThreadPool::globalInstance()->waitForDone();
    }

    void openedBinGetsItsThumbnailsWhenTheEngineRuns_data()
    {
        QTest::addColumn<int>("besides");
        QTest::newRow("bin alone") << 0;
        QTest::newRow("bin with two more files") << 2;
    }

    void openedBinGetsItsThumbnailsWhenTheEngineRuns()
    {
        QFETCH(int, besides);
        MainWindow& window = MainWindow::singleton();
        TestSupport::closeWindowProject(window);
        // "bin alone" becomes "bin-alone", which keeps the rows' files apart in the shared folder.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString clip = TestSupport::makeVideo(m_dir.filePath(tag + ".mp4"), 1.0, "176x144");
        const QString path = m_dir.filePath(tag + ".mlt");
        {
            Mlt::Playlist playlist(mlt().profile());
            Mlt::Producer producer(mlt().profile(), clip.toUtf8().constData());
            playlist.append(producer);
            QVERIFY(mlt().saveXML(path, &playlist));
        }
        QStringList files {path};
        for (int i = 0; i < besides; ++i)
            files << TestSupport::makeVideo(m_dir.filePath(QString("%1-%2.mp4").arg(tag).arg(i)), 1.0, "176x144");
        window.open(path);
        PlaylistModel& bin = *window.playlistModel();
        QVERIFY(bin.playlist());
        // Draining the pool first gives the next check its meaning: a thumbnail task still running
        // could otherwise deliver its image just after it.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!hasThumbnail(bin, 0));

        // mid(1) leaves out the project, which is already open.
        if (besides > 0)
            window.openMultiple(files.mid(1));
        // What the video widget's start does.
        window.processMultipleFiles();
        // With two files beside the project the bin must hold 1 + 2 = 3 rows.
        QCOMPARE(bin.rowCount(), 1 + besides);
        QTRY_VERIFY_WITH_TIMEOUT(hasThumbnail(bin, 0), 20000);
    }
};

QTEST_MAIN(TestGpuBinThumbnails)
#include "tst_gpubinthumbnails.moc"
