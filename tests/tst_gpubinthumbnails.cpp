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
// engine runs with the files opened beside it, not while the project loads.
class TestGpuBinThumbnails : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("gputhumbs-XXXXXX")};

    static Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

    static bool hasThumbnail(PlaylistModel& bin, int row)
    {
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

    void openedBinGetsItsThumbnailsWhenTheEngineRuns()
    {
        MainWindow& window = MainWindow::singleton();
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 1.0, "176x144");
        const QString path = m_dir.filePath("bin.mlt");
        {
            Mlt::Playlist playlist(mlt().profile());
            Mlt::Producer producer(mlt().profile(), clip.toUtf8().constData());
            playlist.append(producer);
            QVERIFY(mlt().saveXML(path, &playlist));
        }
        window.open(path);
        PlaylistModel& bin = *window.playlistModel();
        QVERIFY(bin.playlist());
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!hasThumbnail(bin, 0));

        const QString a = TestSupport::makeVideo(m_dir.filePath("a.mp4"), 1.0, "176x144");
        const QString b = TestSupport::makeVideo(m_dir.filePath("b.mp4"), 1.0, "176x144");
        window.openMultiple(QStringList {a, b});
        // What the video widget's start does.
        window.processMultipleFiles();
        QCOMPARE(bin.rowCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(hasThumbnail(bin, 0), 20000);
    }
};

QTEST_MAIN(TestGpuBinThumbnails)
#include "tst_gpubinthumbnails.moc"
