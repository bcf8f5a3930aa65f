/*
 * Renders timelines through export jobs and compares the written files with their source by frame
 * checksums, frame counts, rates and stream properties. initTestCase makes a 50-frame clip, lets a
 * FilterController attach its default filters and puts the clip on a timeline that most tests
 * share. exportTimeline turns a timeline and a map of consumer attributes into a job document,
 * queues the job and blocks until it ends. The tests then read the output with ffmpeg or ffprobe,
 * or look at its bytes. Finished jobs leave the queue in cleanup, so a job pointer is good for one
 * test only.
 */
#include <QtTest>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <Mlt.h>
#include <memory>

#include "controllers/filtercontroller.h"
#include "jobs/encodejob.h"
#include "jobs/exportjobdocument.h"
#include "jobs/identityfilters.h"
#include "jobs/jobqueue.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/multitrackmodel.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// The checksums of the decoded pictures, one per frame, in the given pixel format.
QStringList pictureChecksums(const QString& path, const QString& pixelFormat)
{
    // Decodes the first video stream and hashes each frame. A line ends in the checksum, after
    // fields such as the frame's size: 1280 x 720 in yuv422p is 1843200 bytes. Lines starting with
    // "#" are headers. A failed or unfinished run gives an empty list, so callers should check the
    // count before they compare two lists.
    const ProcessResult result = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-pix_fmt", pixelFormat,
                                                "-f", "framemd5", "-"});
    QStringList sums;
    if (!result.finished || result.exitCode != 0)
        return sums;
    for (const QByteArray& line : result.out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        sums << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return sums;
}

// The consumer attributes of one of the engine's stock presets.
QMap<QString, QString> stockPreset(const QString& name)
{
    // Maps each key of the preset file to its value, without the "meta." keys, since what is
    // returned goes straight onto the consumer element. A preset that cannot be loaded gives an
    // empty map; the tests notice by looking for a codec key they rely on.
    QMap<QString, QString> values;
    Mlt::Properties preset;
    preset.load(QString("%1/presets/consumer/avformat/%2").arg(QString::fromUtf8(mlt_environment("MLT_DATA")), name)
                    .toUtf8().constData());
    for (int i = 0; i < preset.count(); ++i) {
        const QString key = QString::fromUtf8(preset.get_name(i));
        if (!key.startsWith("meta."))
            values.insert(key, QString::fromUtf8(preset.get(i)));
    }
    return values;
}

} // namespace

// What an export writes against what was put on the timeline, as ffmpeg decodes it.
class TestExportFidelity : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("fidelity-XXXXXX")};
    QString m_clip;
    std::unique_ptr<FilterController> m_filters;
    std::unique_ptr<MultitrackModel> m_timeline;

    // Queues the export of the timeline with the consumer attributes and waits for its end.
    EncodeJob* exportTimeline(Mlt::Producer* timeline, const QString& target, const QMap<QString, QString>& attributes,
                              bool* succeeded, bool multi = false)
    {
        // The document is built in a fixed order: load the timeline, add the consumer, set its
        // attributes, close the playlists, then make the job from the same element. Returns null
        // if loading fails or the job does not end in time, and leaves *succeeded untouched in
        // both cases.
        ExportJobDocument document;
        if (!document.load(timeline, target, true, false))
            return nullptr;
        QDomElement consumer = document.addConsumer(target);
        // An attribute already on the element under the same name is replaced, so the caller's
        // values win over those addConsumer put there.
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            consumer.setAttribute(it.key(), it.value());
        document.closePlaylists();
        EncodeJob* job = document.createJob(target, consumer);
        job->setUseMultiConsumer(multi);
        // The spy has to listen before the job is queued, as the queue may start it at once.
        QSignalSpy finished(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        // wait() reports only signals that arrive while it runs, so a false result is checked
        // against what the spy already holds. The limit is four minutes. The second argument of
        // the signal tells whether the job succeeded.
        if (!finished.wait(240000) && finished.isEmpty())
            return nullptr;
        *succeeded = finished.first().at(1).toBool();
        return job;
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
        Mlt::Controller::singleton().setProfile("atsc_720p_25");
        KadrionSettings::singleton().setPlayerGPU(false);
        QVERIFY(m_dir.isValid());
        // 4:2:2 as the lossless presets write, so a faithful export is equal bit for bit.
        m_clip = makeMedia(m_dir.filePath("media/clip.mkv"),
                           {"testsrc2=size=1280x720:rate=25:duration=2", "sine=duration=2:sample_rate=48000"},
                           {"-c:v", "ffv1", "-pix_fmt", "yuv422p", "-c:a", "flac", "-shortest"});
        QVERIFY(!m_clip.isEmpty());

        // The clip gets the filters every clip gets when it is first shown.
        m_filters.reset(new FilterController);
        QCoreApplication::processEvents();
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // The controller gets the address of a local object, so it is given a null producer
        // further down, before the clip goes out of scope.
        m_filters->setProducer(&clip);
        // The default filters are not there as soon as the producer is set, so the model is polled
        // for up to ten seconds while events are handled.
        QTRY_COMPARE_WITH_TIMEOUT(m_filters->attachedModel()->rowCount(), 2, 10000);
        QStringList services;
        for (int i = 0; i < clip.filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> filter(clip.filter(i));
            // Filters marked "_loader" are the converters the engine attaches to a producer by
            // itself. Without this test they would show up among the two the program adds.
            if (!filter->get_int("_loader"))
                services << QString::fromUtf8(filter->get("mlt_service"));
        }
        QCOMPARE(services, QStringList({"affine", "avfilter.lut3d"}));
        m_filters->setProducer(nullptr);
        m_timeline.reset(new MultitrackModel);
        m_timeline->appendClip(0, clip);
    }

    void cleanup()
    {
        // waitForJobs needs a running queue, because jobs in a paused one would stay pending.
        JobQueue::singleton().resume();
        QVERIFY(waitForJobs());
        JobQueue::singleton().removeFinished();
    }

    // The rect column sets the affine filter's rectangle. Empty means no rectangle; the other two
    // spell the same full 1280 x 720 frame at full opacity, once in pixels and once in percent.
    // Neither may change a pixel, so all rows expect the source's checksums.
    void losslessExportKeepsThePicture_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("rect");
        QTest::newRow("FFV1") << "lossless/FFV1" << "mkv" << QString();
        QTest::newRow("Ut Video") << "lossless/Ut Video" << "mkv" << QString();
        QTest::newRow("H.264 lossless") << "lossless/H.264" << "mp4" << QString();
        QTest::newRow("FFV1, frame filled in pixels") << "lossless/FFV1" << "mkv" << "0 0 1280 720 1";
        QTest::newRow("FFV1, frame filled in percent") << "lossless/FFV1" << "mkv" << "0%/0%:100%x100%:100%";
    }
    void losslessExportKeepsThePicture()
    {
        QFETCH(QString, preset);
        QFETCH(QString, suffix);
        QFETCH(QString, rect);
        // The timeline holds a cut of the clip, while the filters were attached to the producer
        // behind it, so the path goes from track to playlist entry to the entry's parent. The
        // engine's getters hand out new wrapper objects, which the unique pointers free.
        std::unique_ptr<Mlt::Producer> track(m_timeline->tractor()->track(0));
        Mlt::Playlist playlist(*track);
        std::unique_ptr<Mlt::Producer> clip(playlist.get_clip(0));
        std::unique_ptr<Mlt::Producer> parent(new Mlt::Producer(clip->parent()));
        for (int i = 0; i < parent->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> filter(parent->filter(i));
            if (QString::fromUtf8(filter->get("mlt_service")) != "affine")
                continue;
            // All rows work on the same filter, so a row without a rectangle has to remove the one
            // an earlier row may have set.
            if (rect.isEmpty()) {
                filter->clear("transition.rect");
            } else {
                // As the panel leaves it.
                filter->set("transition.rect", rect.toUtf8().constData());
                filter->set("transition.fill", 1);
                filter->set("transition.distort", 0);
                filter->set("transition.valign", "middle");
                filter->set("transition.halign", "center");
                filter->set("transition.fix_rotate_x", 0);
                filter->set("background", "color:#00000000");
            }
        }
        QMap<QString, QString> attributes = stockPreset(preset);
        QVERIFY2(attributes.contains("vcodec"), qPrintable(preset));
        // A negative real_time tells the consumer to render every frame however long it takes;
        // dropped frames would spoil both the counts and the checksums.
        attributes.insert("real_time", "-1");
        if (!attributes.contains("pix_fmt"))
            attributes.insert("pix_fmt", "yuv422p");
        const QString target = m_dir.filePath(QString("lossless.%1").arg(suffix));
        bool succeeded = false;
        EncodeJob* job = exportTimeline(m_timeline->tractor(), target, attributes, &succeeded);
        QVERIFY(job);
        QVERIFY2(succeeded, qPrintable(job->log()));
        // Source and export are decoded to the format the export was written in, so equal pictures
        // give equal checksums. A preset without a pixel format got yuv422p above, the source's
        // own, and needs no conversion.
        const QString format = attributes.value("pix_fmt", "yuv422p");
        const QStringList source = pictureChecksums(m_clip, format);
        // Two seconds at 25 fps. The count also rules out a failed decode: without it, two empty
        // lists would compare as equal.
        QCOMPARE(source.size(), 50);
        QCOMPARE(pictureChecksums(target, format), source);
        // The project's filters are still on for the user.
        for (int i = 0; i < parent->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> filter(parent->filter(i));
            QVERIFY(!IdentityFilters::isSwitchedOff(*filter));
        }
        QVERIFY(QFile::remove(target));
    }

    void otherRatesHoldTheWholeTimeline_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("24 fps") << 24;
        QTest::newRow("30 fps") << 30;
        QTest::newRow("50 fps") << 50;
        QTest::newRow("60 fps") << 60;
    }
    void otherRatesHoldTheWholeTimeline()
    {
        QFETCH(int, rate);
        // Cuts whose ends fall between the frames of the other rates: 231 frames, 9.24 s.
        const QList<QPair<int, int>> cuts {{9, 25}, {4, 44}, {3, 28}, {3, 31}, {2, 37}, {10, 24}, {1, 47}, {5, 34}};
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        MultitrackModel timeline;
        int projectFrames = 0;
        for (const auto& cut : cuts) {
            std::unique_ptr<Mlt::Producer> entry(clip.cut(cut.first, cut.second));
            timeline.appendClip(0, *entry, false);
            // In and out points are both part of a cut, so 9 to 25 is 17 frames. The eight cuts
            // add up to 241 frames.
            projectFrames += cut.second - cut.first + 1;
        }
        QCOMPARE(timeline.tractor()->get_playtime(), projectFrames);
        // Integer form of projectFrames x rate / 25, rounded to the nearest frame. For 241 frames
        // at 24 fps: (2 x 241 x 24 + 25) / 50 = 11593 / 50, cut down to 231, where the exact value
        // is 231.36. At 60 fps it gives 578.
        const int frames = (2 * projectFrames * rate + 25) / 50;
        // As the export window sets the rate.
        const QMap<QString, QString> attributes {{"f", "matroska"}, {"vcodec", "mpeg4"}, {"acodec", "flac"},
                                                 {"width", "320"}, {"height", "180"},
                                                 {"frame_rate_num", QString::number(rate * 1000000)},
                                                 {"frame_rate_den", "1000000"}, {"real_time", "-1"}};
        const QString target = m_dir.filePath("rate.mkv");
        bool succeeded = false;
        // The final true turns on the job's multi consumer, which the other tests in this class
        // leave off.
        EncodeJob* job = exportTimeline(timeline.tractor(), target, attributes, &succeeded, true);
        QVERIFY(job);
        QVERIFY2(succeeded, qPrintable(job->log()));
        const QJsonObject video = ffprobeStream(target, "video");
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), frames);
        QCOMPARE(video.value("r_frame_rate").toString(), QString("%1/1").arg(rate));
        QVERIFY(QFile::remove(target));

        // melt reads the saved project, its video mode set to that rate, to as long a time.
        const QString project = m_dir.filePath("rate.mlt");
        QVERIFY(Mlt::Controller::singleton().saveXML(project, timeline.tractor(), false));
        QDomDocument saved;
        QVERIFY(saved.setContent(readFile(project)));
        QDomElement mode = saved.documentElement().firstChildElement("profile");
        QVERIFY(!mode.isNull());
        // Only the rate in the profile element changes. The cuts keep the frame numbers saved at
        // 25 fps, so melt has to convert them itself.
        mode.setAttribute("frame_rate_num", rate);
        mode.setAttribute("frame_rate_den", 1);
        writeFile(project, saved.toByteArray());
        const QString rendered = m_dir.filePath("melt.mkv");
        const ProcessResult melt = run("melt", {project, "-consumer", "avformat:" + rendered, "vcodec=mpeg4", "an=1",
                                                "real_time=-1"});
        QVERIFY2(melt.finished && melt.exitCode == 0, melt.err.constData());
        const QJsonObject meltVideo = ffprobeStream(rendered, "video");
        QCOMPARE(meltVideo.value("r_frame_rate").toString(), QString("%1/1").arg(rate));
        // melt reads the timeline's last out point as the start of its last frame, so it
        // lacks the rest of that frame, the frame a higher rate makes of it.
        const int meltFrames = (2 * (projectFrames - 1) * rate + 25) / 50 + 1;
        // The two formulas may differ by one frame at most. From 241 project frames at 24 fps both
        // give 231; at 60 fps the export has 578 frames and melt (2 x 240 x 60 + 25) / 50 + 1 =
        // 577.
        QVERIFY(frames - meltFrames >= 0 && frames - meltFrames <= 1);
        QCOMPARE(meltVideo.value("nb_read_frames").toString().toInt(), meltFrames);
        QVERIFY(QFile::remove(rendered));
        QVERIFY(QFile::remove(project));
    }

    void soundIsWrittenWhereAsked_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("channels");
        QTest::newRow("WebM, mono") << "webm" << "webm" << 1;
        QTest::newRow("WebM, stereo") << "webm" << "webm" << 2;
        QTest::newRow("WebM, 5.1") << "webm" << "webm" << 6;
        QTest::newRow("WebM VP8 with alpha, mono") << "alpha/vp8" << "webm" << 1;
        QTest::newRow("Ogg Vorbis, mono") << "Vorbis" << "ogg" << 1;
    }
    void soundIsWrittenWhereAsked()
    {
        QFETCH(QString, preset);
        QFETCH(QString, suffix);
        QFETCH(int, channels);
        QMap<QString, QString> attributes = stockPreset(preset);
        // Every preset in the table encodes sound, so a missing acodec means the preset file was
        // not read.
        QVERIFY2(attributes.contains("acodec"), qPrintable(preset));
        attributes.insert("real_time", "-1");
        attributes.insert("width", "320");
        attributes.insert("height", "180");
        // As the export dock sets them.
        attributes.insert("channels", QString::number(channels));
        attributes.insert("ar", "48000");
        const QString target = m_dir.filePath("sound." + suffix);
        bool succeeded = false;
        EncodeJob* job = exportTimeline(m_timeline->tractor(), target, attributes, &succeeded);
        QVERIFY(job);
        QVERIFY2(succeeded, qPrintable(job->log()));
        const QJsonObject audio = ffprobeStream(target, "audio");
        QVERIFY2(!audio.isEmpty(), qPrintable(job->log()));
        QCOMPARE(audio.value("channels").toInt(), channels);
        // A preset with "vn" asks for no video. The stream lookup must then come back empty, and
        // must find a stream for the presets without it.
        QCOMPARE(ffprobeStream(target, "video").isEmpty(), attributes.contains("vn"));
        QVERIFY(QFile::remove(target));
    }

    // melt drops a stream whose encoder refuses its input and still ends well.
    void outputMissingAStreamFailsTheJob()
    {
        const QMap<QString, QString> attributes {{"f", "matroska"}, {"vcodec", "mpeg4"}, {"acodec", "mp2"},
                                                 {"channels", "6"}, {"width", "320"}, {"height", "180"},
                                                 {"real_time", "-1"}};
        const QString target = m_dir.filePath("nosound.mkv");
        // Starts as true, so the test passes only if the finished signal really reported a
        // failure.
        bool succeeded = true;
        EncodeJob* job = exportTimeline(m_timeline->tractor(), target, attributes, &succeeded);
        QVERIFY(job);
        QVERIFY2(!succeeded, qPrintable(job->log()));
        // The mp2 encoder takes one or two channels, not the six asked for here. The job's message
        // has to carry the engine's own reason on the same line, since the dot in the pattern does
        // not match a line break.
        QVERIFY2(job->log().contains(QRegularExpression("Export failed: the output file has no audio stream: .*"
                                                        "disabling audio output")),
                 qPrintable(job->log()));
        QVERIFY(!QFileInfo::exists(target));
        // The pattern also catches a partial file, whose name begins with the base name of the
        // target.
        QVERIFY(QDir(m_dir.path()).entryList({"nosound*"}).isEmpty());
    }

    // The engine cannot read an animated WebP back: the file is kept on melt's word.
    void animatedWebpIsKept()
    {
        QMap<QString, QString> attributes = stockPreset("webp");
        QCOMPARE(attributes.value("vcodec"), QString("libwebp_anim"));
        attributes.insert("real_time", "-1");
        attributes.insert("width", "320");
        attributes.insert("height", "180");
        const QString target = m_dir.filePath("animation.webp");
        bool succeeded = false;
        EncodeJob* job = exportTimeline(m_timeline->tractor(), target, attributes, &succeeded);
        QVERIFY(job);
        QVERIFY2(succeeded, qPrintable(job->log()));
        // Checked by bytes instead of by decoding: a WebP file starts with "RIFF", four bytes of
        // size and "WEBP". An animation has one ANIM chunk and an ANMF chunk per frame, 50 for the
        // two-second clip.
        const QByteArray written = readFile(target);
        QCOMPARE(written.mid(0, 4), QByteArray("RIFF"));
        QCOMPARE(written.mid(8, 4), QByteArray("WEBP"));
        QVERIFY(written.contains("ANIM"));
        QCOMPARE(written.count("ANMF"), 50);
        QVERIFY(QFile::remove(target));
    }
};

QTEST_MAIN(TestExportFidelity)
#include "tst_exportfidelity.moc"
