/*
 * Follows one 1920x1080 clip from the bin and the timeline through its proxy job to a saved and
 * rendered project. The single case is a chain in which each step needs the one before: the bin's
 * append queues the job, the timeline clips are added before the test waits for it, and both
 * models are read once it has ended. The saved file is then checked as text and rendered by melt
 * as a separate program.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <Mlt.h>
#include <memory>

#include "commands/playlistcommands.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

// A large clip that enters the bin or the timeline gets its proxy made, every
// use of it switches to the proxy, and the saved project still names the original.
class TestProxiedMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static MainWindow& window() { return MainWindow::singleton(); }
    static Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    static KadrionSettings& settings() { return KadrionSettings::singleton(); }

    // The local producer only tests that the resource opens; the caller gets the one from
    // setupNewProducer and owns it. Null means it did not open, so callers check first.
    static Mlt::Producer* open(const QString& service, const QString& resource)
    {
        Mlt::Producer opened(mlt().profile(), service.toUtf8().constData(), resource.toUtf8().constData());
        return opened.is_valid() ? mlt().setupNewProducer(&opened) : nullptr;
    }


    static QStringList timelineResources()
    {
        QStringList resources;
        Mlt::Tractor* tractor = window().multitrackModel()->tractor();
        // The model's track list carries each track's index in the tractor, which need not be its
        // row in the list.
        std::unique_ptr<Mlt::Producer> track(tractor->track(window().multitrackModel()->trackList()[0].mlt_index));
        Mlt::Playlist playlist(*track);
        for (int i = 0; i < playlist.count(); ++i) {
            QScopedPointer<Mlt::ClipInfo> info(playlist.clip_info(i));
            // This is the producer behind the clip, not the cut on the track, so its resource
            // names the file in use.
            resources << QString::fromUtf8(info->producer->get("resource"));
        }
        return resources;
    }

    // The output options drop section wrappers and key names, leaving one value a line, and the
    // last line break is trimmed: width and height read as "1920\n1080".
    static QString probe(const QString& file, const QString& entries)
    {
        const auto result = TestSupport::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                         entries, "-of", "default=nw=1:nk=1", file});
        return QString::fromUtf8(result.out).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        settings().setProxyEnabled(true);
        // Software encoding keeps the result independent of the machine's graphics hardware.
        settings().setProxyUseHardware(false);
        // Puts the proxies under the project's folder, where the case looks for them.
        settings().setProxyUseProjectFolder(true);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        JobQueue::singleton().cleanup();
        settings().setProxyEnabled(false);
    }

    void enteringClipsSwitchToTheirProxyAndTheSavedProjectNamesTheOriginal()
    {
        const QString folder = m_dir.filePath("project");
        QVERIFY(QDir().mkpath(folder));
        mlt().setProjectFolder(folder);
        // The clip lies inside the project folder, which is why the saved project can name it as
        // plain a.mp4.
        const QString clip = TestSupport::makeVideo(QDir(folder).filePath("a.mp4"), 2.0, "1920x1080", "25", true);
        QScopedPointer<Mlt::Producer> producer(open("avformat", clip));
        QVERIFY(producer);
        const QString hash = Util::getHash(*producer);
        // The hash names both files: the pending one stands while the job is outstanding, the
        // other once it is done.
        const QString pending = folder + "/proxies/" + hash + ".pending.mp4";
        const QString proxy = folder + "/proxies/" + hash + ".mp4";

        // Pushing onto the undo stack runs the command at once, so the bin holds the clip when
        // push() returns. The stack owns the command.
        window().undoStack()->push(new Playlist::AppendCommand(*window().playlistModel(), mlt().XML(producer.data())));
        QVERIFY2(QFile::exists(pending), "the bin's append requests the proxy at once");
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QCOMPARE(window().multitrackModel()->appendClip(0, *producer), 0);
        // A timewarp resource is the speed, a colon and the file, here the same clip at double
        // speed.
        QScopedPointer<Mlt::Producer> warped(open("timewarp", "2:" + clip));
        QVERIFY(warped);
        QCOMPARE(window().multitrackModel()->appendClip(0, *warped), 1);
        // Both timeline clips use the file whose proxy is already pending, so no second job may be
        // queued.
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QVERIFY(TestSupport::waitForJobs());

        QVERIFY(QFile::exists(proxy));
        QScopedPointer<Mlt::Producer> binClip(window().playlistModel()->playlist()->get_clip(0));
        // get_clip() gives a cut; the resource and the proxy mark are kept on its parent.
        QCOMPARE(QString::fromUtf8(binClip->parent().get("resource")), proxy);
        QCOMPARE(binClip->parent().get_int("kadrion:proxy"), 1);
        const QStringList resources = timelineResources();
        QCOMPARE(resources.size(), 2);
        QCOMPARE(resources.at(0), proxy);
        // The proxy replaces the file part while the speed stays in front. Just the ending is
        // compared, so the way the speed is written does not matter.
        QVERIFY2(resources.at(1).endsWith(":" + proxy), qPrintable(resources.at(1)));

        const QString project = QDir(folder).filePath("edit.mlt");
        QVERIFY(mlt().saveXML(project, window().multitrackModel()->tractor()));
        const QString xml = QString::fromUtf8(TestSupport::readFile(project));
        QVERIFY(xml.contains("<property name=\"resource\">a.mp4</property>"));
        QVERIFY(xml.contains("<property name=\"resource\">2:a.mp4</property>"));
        // The application's own bookkeeping must stay out of the file, along with any path into
        // the proxy folder.
        QVERIFY(!xml.contains("kadrion:proxy"));
        QVERIFY(!xml.contains("kadrion:resource"));
        QVERIFY(!xml.contains("proxies"));

        const QString rendered = m_dir.filePath("rendered.mp4");
        // melt knows nothing of the application's proxy handling, so the saved file has to work by
        // itself. an=1 leaves out the sound.
        const auto melt = TestSupport::run("melt", {project, "-consumer", "avformat:" + rendered, "vcodec=libx264",
                                                    "preset=ultrafast", "an=1"});
        QCOMPARE(melt.exitCode, 0);
        QCOMPARE(probe(rendered, "stream=width,height"), QString("1920\n1080"));
    }
};

QTEST_MAIN(TestProxiedMedia)
#include "tst_proxiedmedia.moc"
