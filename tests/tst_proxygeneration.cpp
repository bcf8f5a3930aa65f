/*
 * Checks proxy making in two ways: by comparing the ffmpeg argument list built from a producer and
 * the settings, and by running real jobs and probing their output. A source goes through open() to
 * ProxyManager::generateIfNotExists(), which queues a job and leaves a pending file named by the
 * media hash in project/proxies; after waitForJobs() the finished proxy stands under the same
 * hash. Settings, controller and queue are singletons, so init() sets them before each row and
 * cleanup() empties the queue. The temporary folder lasts for the whole run, so a proxy left there
 * can be found by a later test that makes the same media.
 */
#include <QtTest>
#include <QImageReader>
#include <QTemporaryDir>

#include <Mlt.h>

#include "jobs/abstractjob.h"
#include "jobs/jobqueue.h"
#include "mltcontroller.h"
#include "proxymanager.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

// Which media get a proxy, the ffmpeg command that makes a video proxy, and
// the proxies made by real ffmpeg and image jobs through the queue.
class TestProxyGeneration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    static KadrionSettings& settings() { return KadrionSettings::singleton(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A source prepared the way opening a file prepares it.
    static Mlt::Producer* open(const QString& file)
    {
        Mlt::Producer opened(mlt().profile(), file.toUtf8().constData());
        // Null when MLT cannot open the file. Otherwise the caller owns the result, while the
        // local wrapper ends here.
        return opened.is_valid() ? mlt().setupNewProducer(&opened) : nullptr;
    }

    static bool ffmpeg(const QStringList& args)
    {
        // The -y makes ffmpeg overwrite without asking, since a prompt would leave the test
        // waiting.
        return TestSupport::run("ffmpeg", QStringList {"-v", "error", "-y"} + args).exitCode == 0;
    }

    static QString probe(const QString& file, const QString& stream, const QString& entries)
    {
        // These output options strip section wrappers and keys, leaving bare values one per line:
        // asking for height and pix_fmt gives "540\nyuv420p".
        const auto result = TestSupport::run("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                                         entries, "-of", "default=nw=1:nk=1", file});
        return QString::fromUtf8(result.out).trimmed();
    }


private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        // The proxies folder below it is not made here; the link test creates it itself because it
        // needs a link in place before any generation.
        QVERIFY(QDir(m_dir.path()).mkdir("project"));
    }

    void init()
    {
        settings().setProxyEnabled(true);
        // With hardware off the jobs use the software encoder, so results do not depend on the
        // machine. Rows that need a hardware encoder switch it on themselves.
        settings().setProxyUseHardware(false);
        settings().setEncodeHardware({});
        // The project folder has to win over the configured one: the tests look for files under
        // project/proxies, while the other setting points elsewhere.
        settings().setProxyUseProjectFolder(true);
        settings().setProxyFolder(path("configured"));
        mlt().setProjectFolder(path("project"));
    }

    // Runs after each slot and data row, so the rowCount() checks can count from zero.
    void cleanup() { JobQueue::singleton().cleanup(); }

    void videoProxyCommand_data()
    {
        QTest::addColumn<int>("colorspace");
        QTest::addColumn<int>("height");
        // Decides the order of the two -map options: the stream with the lower index comes first,
        // and audio leads when both are 0.
        QTest::addColumn<bool>("audioAfterVideo");
        QTest::addColumn<bool>("fullRange");
        // 0 lets yadif treat just the frames flagged as interlaced, 1 means progressive and drops
        // yadif, 2 forces top field first (tff) and 3 bottom field first (bff).
        QTest::addColumn<int>("scanMode");
        // A null point adds no -aspect option; QPoint(16, 9) becomes "16:9".
        QTest::addColumn<QPoint>("aspect");
        QTest::addColumn<QStringList>("hardware");
        // The filter and colour options, and below them the encoder options, are the two stretches
        // of the command that vary by row. videoProxyCommand() sets the fixed parts around them.
        QTest::addColumn<QStringList>("middle");
        QTest::addColumn<QStringList>("encoder");

        const QStringList x264 {"-codec:v", "libx264", "-preset", "veryfast", "-crf", "23"};
        QTest::newRow("bt709, limited, automatic scan") << 709 << 1080 << false << false << 0 << QPoint() << QStringList()
            << QStringList {"-map", "0:a?", "-map", "0:V?", "-map_metadata", "0", "-ignore_unknown", "-vf",
                            "yadif=deint=interlaced,scale=width=-2:height=540:in_range=mpeg:out_range=mpeg",
                            "-color_range", "mpeg", "-color_primaries", "bt709", "-color_trc", "bt709",
                            "-colorspace", "bt709"}
            << x264;
        // Colorspace 601 is split by height: 576 lines give bt470bg primaries and matrix, 480
        // lines smpte170m. Full range is spelled "full" in the scale filter but "jpeg" in
        // -color_range.
        QTest::newRow("PAL 601, full range, top field first, aspect") << 601 << 576 << true << true << 2 << QPoint(16, 9)
            << QStringList()
            << QStringList {"-map", "0:V?", "-map", "0:a?", "-map_metadata", "0", "-ignore_unknown", "-vf",
                            "yadif=parity=tff,scale=width=-2:height=540:in_range=full:out_range=full",
                            "-color_range", "jpeg", "-color_primaries", "bt470bg", "-color_trc", "smpte170m",
                            "-colorspace", "bt470bg", "-aspect", "16:9"}
            << x264;
        // The settings name h264_nvenc first, yet hevc_qsv is expected: the order of the manager's
        // own table decides, not the order of the user's list.
        QTest::newRow("NTSC 601, progressive, first listed encoder in table order") << 601 << 480 << false << false << 1
            << QPoint() << QStringList {"h264_nvenc", "hevc_qsv"}
            << QStringList {"-map", "0:a?", "-map", "0:V?", "-map_metadata", "0", "-ignore_unknown", "-vf",
                            "scale=width=-2:height=540:in_range=mpeg:out_range=mpeg", "-color_range", "mpeg",
                            "-color_primaries", "smpte170m", "-color_trc", "smpte170m", "-colorspace", "smpte170m"}
            << QStringList {"-load_plugin", "hevc_hw", "-codec:v", "hevc_qsv", "-q:v", "36"};
        // The encoder takes frames from device memory, so the filter chain has to end by
        // converting to nv12 and uploading, after deinterlacing and scaling. The device itself is
        // set up by the options ahead of the codec.
        QTest::newRow("vaapi uploads, bottom field first") << 240 << 1080 << false << false << 3 << QPoint()
            << QStringList {"h264_vaapi"}
            << QStringList {"-map", "0:a?", "-map", "0:V?", "-map_metadata", "0", "-ignore_unknown", "-vf",
                            "yadif=parity=bff,scale=width=-2:height=540:in_range=mpeg:out_range=mpeg,format=nv12,hwupload",
                            "-color_range", "mpeg", "-color_primaries", "smpte240m", "-color_trc", "smpte240m",
                            "-colorspace", "smpte240m"}
            << QStringList {"-init_hw_device", "vaapi=vaapi0:,connection_type=x11", "-filter_hw_device", "vaapi0",
                            "-codec:v", "h264_vaapi", "-qp", "30"};
    }

    void videoProxyCommand()
    {
        QFETCH(int, colorspace);
        QFETCH(int, height);
        QFETCH(bool, audioAfterVideo);
        QFETCH(bool, fullRange);
        QFETCH(int, scanMode);
        QFETCH(QPoint, aspect);
        QFETCH(QStringList, hardware);
        QFETCH(QStringList, middle);
        QFETCH(QStringList, encoder);
        // A row that lists no encoder also turns the hardware setting off, which leads to the
        // libx264 arguments.
        settings().setProxyUseHardware(!hardware.isEmpty());
        settings().setEncodeHardware(hardware);
        // A colour source needs no media file; the properties set below supply what the command is
        // built from. The paths are plain text here, as the command is compared and not run.
        Mlt::Producer producer(mlt().profile(), "color:red");
        producer.set("meta.media.colorspace", colorspace);
        producer.set("meta.media.height", height);
        producer.set("video_index", 0);
        producer.set("audio_index", audioAfterVideo ? 1 : 0);
        // The whole list is compared, so order counts too: ffmpeg applies options to the next file
        // named after them, which puts the output path last.
        const QStringList expected = QStringList {"-loglevel", "verbose", "-i", "/m/a.mov", "-max_muxing_queue_size",
                                                  "9999"}
                                     + middle + QStringList {"-f", "mp4", "-codec:a", "ac3", "-b:a", "256k", "-pix_fmt",
                                                             "yuv420p"}
                                     + encoder + QStringList {"-g", "1", "-bf", "0", "-y", "/p/h.pending.mp4"};
        QCOMPARE(ProxyManager::videoProxyArguments(producer, "/m/a.mov", "/p/h.pending.mp4", fullRange, scanMode, aspect),
                 expected);
    }

    void largeVideoGetsOneProxyJob()
    {
        // Two seconds at 25 frames a second make the 50 frames counted in the finished proxy.
        const QString clip = TestSupport::makeVideo(path("big.mp4"), 2.0, "1920x1080", "25", true);
        QScopedPointer<Mlt::Producer> producer(open(clip));
        QVERIFY(producer);
        const QString hash = Util::getHash(*producer);
        const QString pending = path("project/proxies/" + hash + ".pending.mp4");
        // False means that no proxy is ready yet, although a job has just been queued.
        QVERIFY(!ProxyManager::generateIfNotExists(*producer, false));
        QVERIFY2(QFile::exists(pending), "the pending file is there at once");
        QVERIFY(ProxyManager::proxyPending(*producer));
        // The pending file marks the work as taken, so asking again adds no second job and the
        // queue stays at one row.
        QVERIFY(!ProxyManager::generateIfNotExists(*producer, false));
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QCOMPARE(JobQueue::singleton().jobs().first()->label(), QString("Make proxy for big.mp4"));
        QVERIFY(TestSupport::waitForJobs());

        const QString proxy = path("project/proxies/" + hash + ".mp4");
        // The pending name must be gone once the job is done; the result stands under the final
        // name.
        QVERIFY(!QFile::exists(pending));
        QCOMPARE(probe(proxy, "v:0", "stream=height,pix_fmt"), QString("540\nyuv420p"));
        QCOMPARE(probe(proxy, "a:0", "stream=codec_name"), QString("ac3"));
        const QStringList types = probe(proxy, "v:0", "frame=pict_type").split('\n');
        QCOMPARE(types.size(), 50);
        // A set holding nothing but "I" means that each of the 50 frames is a key frame, the
        // effect of "-g 1 -bf 0" in the command. Seeking then never has to decode earlier frames.
        QCOMPARE(QSet<QString>(types.begin(), types.end()), QSet<QString> {"I"});

        // Opened afresh, because the call below changes the producer it is given: its resource
        // becomes the proxy, while the original path stays available through originalResource().
        QScopedPointer<Mlt::Producer> again(open(clip));
        QVERIFY2(ProxyManager::generateIfNotExists(*again), "a finished proxy is used as it is");
        QCOMPARE(QString::fromUtf8(again->get("resource")), proxy);
        QCOMPARE(again->get_int("kadrion:proxy"), 1);
        QCOMPARE(ProxyManager::originalResource(*again), clip);
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
    }

    void sizeCheckLeavesThePlayersClipAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("video") << "held.mp4";
        QTest::newRow("photo") << "held.jpg";
    }

    // The clip open in the player is decoded by the engine only: judging its size
    // makes no frame of it, so its position stays where the player put it.
    void sizeCheckLeavesThePlayersClipAlone()
    {
        QFETCH(QString, file);
        const QString media = file.endsWith(".mp4") ? TestSupport::makeVideo(path(file), 1.0, "1920x1080")
                                                    : TestSupport::makeImage(path(file), "4000x3000");
        QVERIFY(!media.isEmpty());
        QCOMPARE(mlt().open(media, media), 0);
        // Belongs to the controller, so it is not deleted here and must not be used after the
        // close() below.
        Mlt::Producer* held = mlt().producer();
        held->seek(10);
        // At speed 1 MLT moves a producer on by one for each frame taken from it, so a frame made
        // by the size check would show as position 11. At speed 0 it would go unnoticed.
        held->set_speed(1.0);
        QVERIFY(!ProxyManager::generateIfNotExists(*held, false));
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QCOMPARE(held->position(), 10);
        QCOMPARE(held->get_int("_frame"), 10);
        QVERIFY(TestSupport::waitForJobs());
        // Same media made by the tests below would find this proxy.
        QDir proxies(path("project/proxies"));
        // The wildcard after the hash covers the .mp4 of the video row and the .jpg of the photo
        // row.
        for (const QString& made : proxies.entryList({Util::getHash(*held) + ".*"}))
            QVERIFY(proxies.remove(made));
        mlt().close();
    }

    void linksInTheProxyFolderAreNotFollowed_data()
    {
        // The extension selects which of the manager's two names is occupied by a link, the
        // pending file or the finished proxy.
        QTest::addColumn<QString>("linkExtension");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling pending file") << ".pending.mp4" << true;
        QTest::newRow("pending file to a file") << ".pending.mp4" << false;
        QTest::newRow("finished proxy to a file") << ".mp4" << false;
    }
    void linksInTheProxyFolderAreNotFollowed()
    {
        QFETCH(QString, linkExtension);
        QFETCH(bool, dangling);
        const QString clip = TestSupport::makeVideo(path("linked.mp4"), 1.0, "1920x1080", "25", true);
        QScopedPointer<Mlt::Producer> producer(open(clip));
        QVERIFY(producer);
        const QString hash = Util::getHash(*producer);
        QVERIFY(QDir().mkpath(path("project/proxies")));
        const QString outside = path("outside.mp4");
        QFile::remove(outside);
        // A fixed time in the past makes a write to the outside file visible even if it left the
        // same bytes.
        const QDateTime old = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        if (!dangling) {
            QVERIFY(QFile::copy(clip, outside));
            QFile file(outside);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray before = TestSupport::readFile(outside);
        const QString link = path("project/proxies/" + hash + linkExtension);
        // QFile::link() does not replace an existing file, so the name has to be free.
        QFile::remove(link);
        QVERIFY(QFile::link(outside, link));

        // Holds for the finished name as well: a link to a playable video is not accepted as a
        // ready proxy, and a job is queued instead.
        QVERIFY2(!ProxyManager::generateIfNotExists(*producer, false), "a link is no proxy");
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QVERIFY(TestSupport::waitForJobs());
        const QString proxy = path("project/proxies/" + hash + ".mp4");
        QVERIFY(!QFileInfo(proxy).isSymLink());
        QCOMPARE(probe(proxy, "v:0", "stream=height"), QString("540"));
        // With a dangling link the outside file must still be absent, which shows that nothing was
        // written through the link. In the other rows it must survive with its bytes and time
        // unchanged.
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        QCOMPARE(TestSupport::readFile(outside), before);
        if (!dangling)
            QCOMPARE(QFileInfo(outside).lastModified(), old);
        // The rows all make the same clip, so a proxy left here would be found by the next row and
        // no job would be queued.
        QFile::remove(proxy);
        QFile::remove(outside);
    }

    void smallAlphaAnimatedAndSequenceMediaGetNoJob_data()
    {
        QTest::addColumn<QString>("file");
        // This one already has the 540 lines of a proxy. The other three are 1920x1080, so it is
        // not a lack of size that keeps them from getting a job.
        QTest::newRow("960x540 video") << "small.mp4";
        QTest::newRow("alpha PNG") << "alpha.png";
        QTest::newRow("animated GIF") << "moving.gif";
        QTest::newRow("image sequence") << "sequence.jpg";
    }

    void smallAlphaAnimatedAndSequenceMediaGetNoJob()
    {
        QFETCH(QString, file);
        if (file == "small.mp4")
            QVERIFY(!TestSupport::makeVideo(path(file), 1.0, "960x540").isEmpty());
        else if (file == "alpha.png")
            QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=red@0.5:s=1920x1080,format=rgba", "-frames:v", "1", path(file)}));
        else if (file == "moving.gif")
            QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:d=0.3", path(file)}));
        else
            QVERIFY(!TestSupport::makeImage(path(file), "1920x1080").isEmpty());
        QScopedPointer<Mlt::Producer> producer(open(path(file)));
        QVERIFY(producer);
        // The file is a single ordinary JPEG; this property alone makes it count as a sequence.
        if (file == "sequence.jpg")
            producer->set("kadrion_sequence", 1);
        QVERIFY(!ProxyManager::generateIfNotExists(*producer));
        QCOMPARE(JobQueue::singleton().rowCount(), 0);
        // Media that are turned down must not leave a pending file either, since one would make
        // them look as if a proxy were on its way.
        QVERIFY(QDir(path("project/proxies")).entryList({"*.pending.*"}).isEmpty());
    }

    void largeJpegGetsAScaledJpeg()
    {
        const QString photo = TestSupport::makeImage(path("photo.jpg"), "4000x3000");
        QScopedPointer<Mlt::Producer> producer(open(photo));
        QVERIFY(producer);
        QVERIFY(!ProxyManager::generateIfNotExists(*producer, false));
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QVERIFY(TestSupport::waitForJobs());
        QImageReader reader(path("project/proxies/" + Util::getHash(*producer) + ".jpg"));
        // The format is judged by the bytes and not by the .jpg ending, so a file of another type
        // under that name would fail.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // The height is brought to 540 and the width follows the shape of the photo: 4000 * 540 /
        // 3000 = 720.
        QCOMPARE(reader.size(), QSize(720, 540));
    }

    void proxiesOffGenerateNothing()
    {
        settings().setProxyEnabled(false);
        // The same size gets a job in the other tests, so the setting is what prevents it here.
        // init() turns proxies on again for the next slot.
        QScopedPointer<Mlt::Producer> producer(open(TestSupport::makeVideo(path("off.mp4"), 1.0, "1920x1080")));
        QVERIFY(!ProxyManager::generateIfNotExists(*producer));
        QCOMPARE(JobQueue::singleton().rowCount(), 0);
    }

    void openingAProjectKeepsThePendingFilesOfQueuedJobs()
    {
        // Paused before the job is added, so that it stays queued and its pending file is still
        // there when removePending() runs.
        JobQueue::singleton().pause();
        QScopedPointer<Mlt::Producer> producer(open(TestSupport::makeVideo(path("queued.mp4"), 1.0, "1920x1080")));
        QVERIFY(!ProxyManager::generateIfNotExists(*producer, false));
        // The job carries the path of its pending file as its object name.
        const QString pending = JobQueue::singleton().jobs().first()->objectName();
        // Has a pending name but no job behind it, so it is the one that removePending() must
        // delete.
        QFile leftover(path("project/proxies/0ld.pending.mp4"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        QVERIFY(ProxyManager::removePending());
        QVERIFY(!leftover.exists());
        QVERIFY2(QFile::exists(pending), "a queued job's pending file stays");
        // The queue has to run again before the wait, as a paused job would not finish.
        JobQueue::singleton().resume();
        QVERIFY(TestSupport::waitForJobs());
    }
};

QTEST_MAIN(TestProxyGeneration)
#include "tst_proxygeneration.moc"
