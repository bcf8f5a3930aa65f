/*
 * Renders a short test clip that sits on the timeline with its two default filters, and checks
 * that nothing about the picture changes. A melt render of the bare clip is the reference. The
 * paused player must match one frame of it byte for byte, the exported still must come close to
 * it, and the saved project and the exported timeline must match the checksums of its pictures.
 * Both data rows share one window, timeline and engine, so the second row's clip lands behind the
 * first and its pictures are found by an offset.
 */
#include <QtTest>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <Mlt.h>
#include <cmath>
#include <memory>

#include "controllers/filtercontroller.h"
#include "docks/timelinedock.h"
#include "glwidget.h"
#include "jobs/encodejob.h"
#include "jobs/exportjobdocument.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "sharedframe.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// Counted from the clip's first picture, so it has to stay below the 25 pictures the clip holds.
// On the timeline the clip's start is added to it.
const int kPosition = 10;

// The checksum of every decoded picture of the file, in 4:2:2.
QStringList pictureChecksums(const QString& path)
{
    // Bringing every file to one pixel format first makes the checksums depend on the picture and
    // not on how the file stores it.
    const ProcessResult result = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-pix_fmt", "yuv422p",
                                                "-f", "framemd5", "-"});
    QStringList sums;
    // A failed run gives an empty list, which the callers catch by comparing its size with the
    // expected number of pictures.
    if (!result.finished || result.exitCode != 0)
        return sums;
    for (const QByteArray& line : result.out.split('\n')) {
        // Header lines start with '#'. The other lines hold comma-separated fields with the
        // checksum last, so trimming that field leaves the bare hash.
        if (!line.isEmpty() && !line.startsWith('#'))
            sums << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return sums;
}

// One decoded picture of the file, packed as the player's 4:2:2 (YUYV) or as RGBA.
QByteArray rawPicture(const QString& path, int position, const QString& pixelFormat)
{
    // The filter counts pictures from 0. The backslash keeps the comma inside the expression,
    // where ffmpeg would otherwise read it as the start of the next filter.
    const ProcessResult result =
        run("ffmpeg", {"-v", "error", "-i", path, "-vf", QString("select=eq(n\\,%1)").arg(position), "-frames:v", "1",
                       "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"});
    return result.finished && result.exitCode == 0 ? result.out : QByteArray();
}

// Peak signal to noise ratio of two RGBA pictures of one size, alpha left out.
double psnr(const QImage& image, const QByteArray& rgba)
{
    // This format fixes the byte order in memory as R, G, B, A, the same as in the raw bytes it is
    // compared with.
    const QImage picture = image.convertToFormat(QImage::Format_RGBA8888);
    // Pictures of different sizes, or a still that failed to load, get the worst score instead of
    // being read out of bounds.
    if (rgba.size() != picture.width() * picture.height() * 4)
        return 0;
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* line = picture.constScanLine(y);
        // The raw picture has no padding between rows, so row y begins at y * width * 4.
        const uchar* other = reinterpret_cast<const uchar*>(rgba.constData()) + y * picture.width() * 4;
        for (int x = 0; x < picture.width() * 4; ++x) {
            // Bytes 3, 7, 11 and so on are alpha.
            if (x % 4 == 3)
                continue;
            const double d = double(line[x]) - double(other[x]);
            sum += d * d;
            ++count;
        }
    }
    // Equal pictures would divide by zero, so they get a fixed high score. If every sample is off
    // by 1, the mean square is 1 and the result is 10 * log10(65025), about 48.1 dB, which is
    // already under the 50 dB the test asks for.
    return sum == 0 ? 1000 : 10 * std::log10(255.0 * 255.0 / (sum / count));
}

// Writes the player's current video mode as an MLT profile file, so that melt renders with the
// same size, rate, aspect and colour space. Each arg() fills the lowest numbered place left, so
// the calls must keep the order of the keys.
QString profileText(const Mlt::Profile& profile)
{
    return QString("description=test\nwidth=%1\nheight=%2\nprogressive=%3\nsample_aspect_num=%4\nsample_aspect_den=%5\n"
                   "display_aspect_num=%6\ndisplay_aspect_den=%7\nframe_rate_num=%8\nframe_rate_den=%9\n"
                   "colorspace=%10\n")
        .arg(profile.width())
        .arg(profile.height())
        .arg(profile.progressive())
        .arg(profile.sample_aspect_num())
        .arg(profile.sample_aspect_den())
        .arg(profile.display_aspect_num())
        .arg(profile.display_aspect_den())
        .arg(profile.frame_rate_num())
        .arg(profile.frame_rate_den())
        .arg(profile.colorspace());
}

} // namespace

// The filters a fresh clip gets change nothing: the player, Export Frame, melt's
// render of the saved project and the program's export all show the clip as it is.
class TestDefaultFilterRenders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("defaultfilters-XXXXXX")};

    Mlt::GLWidget* video() { return qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()); }

    // The program's own export of the timeline, lossless in 4:2:2.
    bool exportTimeline(const QString& target, QString* log)
    {
        // The document is built in a fixed order: load the timeline, add the consumer and its
        // settings, close the playlists, then create the job from it.
        ExportJobDocument document;
        if (!document.load(window().timelineDock()->model()->tractor(), target, false, false))
            return false;
        QDomElement consumer = document.addConsumer(target);
        consumer.setAttribute("vcodec", "ffv1");
        consumer.setAttribute("pix_fmt", "yuv422p");
        consumer.setAttribute("an", 1);
        // A negative value tells MLT to render every frame and drop none, which a comparison
        // picture by picture relies on.
        consumer.setAttribute("real_time", -1);
        document.closePlaylists();
        EncodeJob* job = document.createJob(target, consumer);
        // Listening starts before the job is queued, so a job that ends quickly is still noticed.
        QSignalSpy finished(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        // wait() reports just signals that arrive while it runs. The second test accepts a job
        // that had finished before the wait began.
        if (!finished.wait(240000) && finished.isEmpty())
            return false;
        *log = job->log();
        return finished.first().at(1).toBool();
    }

    // melt's render of a document or clip at the given video mode, lossless in 4:2:2.
    static bool meltRender(const QString& source, const QString& profile, const QString& target, QString* errors)
    {
        // The same codec, pixel format and frame handling as in exportTimeline(), so the checksums
        // of both outputs can be compared directly.
        const ProcessResult melt = run("melt", {"-profile", profile, source, "-consumer", "avformat:" + target,
                                                "vcodec=ffv1", "pix_fmt=yuv422p", "an=1", "real_time=-1"});
        *errors = QString::fromUtf8(melt.err);
        return melt.finished && melt.exitCode == 0;
    }

    // A frame of the file as the engine turns it to RGBA for a picture file.
    static QByteArray engineRgba(const QString& path, int position)
    {
        // Going through the engine gives the reference the same colour conversion as the exported
        // still. Converting with ffmpeg could round differently and lower the score for no fault
        // of the filters.
        Mlt::Producer producer(mlt().profile(), path.toUtf8().constData());
        if (!producer.is_valid())
            return QByteArray();
        producer.seek(position);
        std::unique_ptr<Mlt::Frame> frame(producer.get_frame());
        // Format, width and height are passed by reference and may come back changed, so the
        // format is checked again and the byte count uses the returned size.
        mlt_image_format format = mlt_image_rgba;
        int width = mlt().profile().width();
        int height = mlt().profile().height();
        const uint8_t* image = frame ? frame->get_image(format, width, height) : nullptr;
        if (!image || format != mlt_image_rgba)
            return QByteArray();
        // The pixels belong to the frame, which is freed on return, so they are copied here.
        return QByteArray(reinterpret_cast<const char*>(image), width * height * 4);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // These settings are made before the window is shown, so the player has them from its
        // first frame.
        KadrionSettings::singleton().setPlayerGPU(false);
        KadrionSettings::singleton().setProxyEnabled(false);
        // The player shows the frame at the video mode's own size.
        KadrionSettings::singleton().setPlayerPreviewScale(0);
        QVERIFY(showWindow());
    }

    void cleanupTestCase()
    {
        JobQueue::singleton().cleanup();
        mlt().stop();
        mlt().close();
    }

    void everyRenderShowsTheClip_data()
    {
        // Extra ffmpeg options for encoding the clip: none in the first row, explicit BT.709 tags
        // in the second. Tagged or not, the filters must leave the picture alone.
        QTest::addColumn<QStringList>("colour");
        QTest::newRow("untagged") << QStringList();
        QTest::newRow("BT.709") << QStringList({"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                                                "bt709"});
    }
    void everyRenderShowsTheClip()
    {
        QFETCH(QStringList, colour);
        // Used in every file name of the row, which keeps the two rows' files apart.
        const QString name = QTest::currentDataTag() == QLatin1String("untagged") ? "untagged" : "tagged";
        const Mlt::Profile& mode = mlt().profile();
        // Made at the video mode's own size and rate, so that no scaling or rate conversion blurs
        // the comparison. One second at 25 frames per second gives 25 pictures.
        const QString clip = makeMedia(m_dir.filePath(name + ".mkv"),
                                       {QString("testsrc2=size=%1x%2:rate=%3/%4:duration=1")
                                            .arg(mode.width())
                                            .arg(mode.height())
                                            .arg(mode.frame_rate_num())
                                            .arg(mode.frame_rate_den())},
                                       QStringList({"-c:v", "ffv1", "-pix_fmt", "yuv420p"}) + colour);
        QVERIFY(!clip.isEmpty());
        QSignalSpy shown(video(), &Mlt::GLWidget::frameDisplayed);
        // The clip alone on the timeline, selected there.
        TimelineDock& timeline = *window().timelineDock();
        MultitrackModel& model = *timeline.model();
        // The first row may have to create the track, while the second finds it in place with the
        // earlier clip on it.
        if (!model.tractor())
            model.addVideoTrack();
        Mlt::Producer producer(mlt().profile(), clip.toUtf8().constData());
        QVERIFY(producer.is_valid());
        const int entry = model.appendClip(0, producer, false);
        QVERIFY(entry >= 0);
        // The clip was appended last, so it starts where the timeline's length without it ends.
        // With 25 frames per clip that is 25 - 25 = 0 in the first row and 50 - 25 = 25 in the
        // second.
        const int start = model.tractor()->get_playtime() - producer.get_playtime();
        timeline.setSelection({QPoint(entry, 0)});
        // The filters every fresh clip gets come after a while.
        AttachedFiltersModel* attached = window().filterController()->attachedModel();
        // Rendering before both filters are attached would compare the clip with itself and prove
        // nothing.
        QTRY_COMPARE_WITH_TIMEOUT(attached->rowCount(), 2, 15000);
        QCOMPARE(attached->data(attached->index(0), Qt::DisplayRole).toString(), QString("Size and Position"));
        QCOMPARE(attached->data(attached->index(1), Qt::DisplayRole).toString(), QString("LUT (3D)"));
        // A filter that is switched off would pass for the wrong reason, so both must be enabled.
        for (int row = 0; row < 2; ++row)
            QCOMPARE(attached->data(attached->index(row), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The player switches to the timeline from whatever it shows.
        if (!mlt().producer()) {
            openInWindow(window(), clip);
            QTRY_VERIFY_WITH_TIMEOUT(mlt().producer() && mlt().producer()->is_valid(), 15000);
        }
        window().seekTimeline(start);
        QTRY_VERIFY_WITH_TIMEOUT(mlt().isMultitrack(), 15000);

        const QString profile = m_dir.filePath(name + ".profile");
        writeFile(profile, profileText(mlt().profile()).toUtf8());
        QString errors;
        const QString reference = m_dir.filePath(name + "-clip.mkv");
        QVERIFY2(meltRender(clip, profile, reference, &errors), qPrintable(errors));
        const QStringList clipPictures = pictureChecksums(reference);
        // Also rules out a failed checksum run, since two empty lists would compare equal further
        // down.
        QCOMPARE(clipPictures.size(), 25);

        // The player, paused at a frame: the picture it shows.
        const QByteArray expected = rawPicture(reference, kPosition, "yuyv422");
        QVERIFY(!expected.isEmpty());
        QTest::keyClick(&window(), Qt::Key_K);
        QTRY_VERIFY_WITH_TIMEOUT(mlt().isPaused(), 10000);
        // Paused, the consumer has taken every refresh asked of it before the seek.
        int seen = -1;
        // Holds when two polls in a row see the same number of frames and no refresh is pending.
        // Since seen starts at -1, the first poll cannot succeed.
        auto settled = [&] {
            const bool same = shown.count() == seen;
            seen = shown.count();
            return same && mlt().consumer()->get_int("refresh") == 0;
        };
        QVERIFY(QTest::qWaitFor(settled, 10000));
        mlt().seek(start + kPosition);
        // Reads the newest frame the player reported. Position, format and the absence of a
        // pending refresh are checked first, so a late frame from before the seek is not taken for
        // the result.
        auto showsTheClip = [&] {
            if (shown.isEmpty())
                return false;
            const SharedFrame frame = shown.last().at(0).value<SharedFrame>();
            if (frame.get_position() != start + kPosition || frame.get_image_format() != mlt_image_yuv422
                || mlt().producer()->position() != start + kPosition || mlt().consumer()->get_int("refresh") != 0)
                return false;
            // Packed 4:2:2 takes two bytes per pixel, so 1920 x 1080 gives 4147200 bytes. The
            // sizes are compared before the bytes are read.
            const int size = frame.get_image_width() * frame.get_image_height() * 2;
            return size == expected.size()
                   && QByteArray(reinterpret_cast<const char*>(frame.get_image(mlt_image_yuv422)), size) == expected;
        };
        // Describes the last frame for the failure message. The differing bytes are counted over
        // the shorter of the two pictures.
        auto lastShown = [&] {
            if (shown.isEmpty())
                return QString("nothing shown");
            const SharedFrame frame = shown.last().at(0).value<SharedFrame>();
            const int size = frame.get_image_width() * frame.get_image_height() * 2;
            const QByteArray picture(reinterpret_cast<const char*>(frame.get_image(mlt_image_yuv422)), size);
            int differing = 0;
            for (int i = 0; i < qMin(size, expected.size()); ++i)
                differing += picture.at(i) != expected.at(i);
            return QString("shown: frame %1 of %2x%3, %4 of %5 bytes differ")
                .arg(frame.get_position())
                .arg(frame.get_image_width())
                .arg(frame.get_image_height())
                .arg(differing)
                .arg(expected.size());
        };
        QVERIFY2(QTest::qWaitFor(showsTheClip, 15000), qPrintable(lastShown()));

        // Export Frame writes what the player shows.
        const QString still = m_dir.filePath(name + "-frame.png");
        // The answer is registered before the action is triggered. Queuing accept() lets this
        // callback return before the dialog closes.
        answerNext<QFileDialog>([&](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(still);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        window().findChild<QAction*>("actionExportFrame")->trigger();
        // The file can exist before it is completely written, so the wait also requires that it
        // loads as a picture.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(still) && !QImage(still).isNull(), 15000);
        const QByteArray clipRgba = engineRgba(reference, kPosition);
        QVERIFY(!clipRgba.isEmpty());
        const double frameQuality = psnr(QImage(still), clipRgba);
        // A threshold instead of equality leaves room for rounding in the colour conversion: 50 dB
        // allows a mean squared error of about 0.65 per sample.
        QVERIFY2(frameQuality > 50, qPrintable(QString("Export Frame at %1 dB").arg(frameQuality)));

        // melt's render of the saved project.
        const QString project = m_dir.filePath(name + ".mlt");
        QVERIFY(mlt().saveXML(project, model.tractor(), false));
        const QString saved = m_dir.filePath(name + "-project.mkv");
        QVERIFY2(meltRender(project, profile, saved, &errors), qPrintable(errors));
        const QStringList savedPictures = pictureChecksums(saved);
        // The render covers the whole timeline, so it has 25 pictures in the first row and 50 in
        // the second. mid(start) then skips what lies before this row's clip.
        QCOMPARE(savedPictures.size(), start + 25);
        QCOMPARE(savedPictures.mid(start), clipPictures);

        // The program's export.
        const QString exported = m_dir.filePath(name + "-export.mkv");
        QString log;
        QVERIFY2(exportTimeline(exported, &log), qPrintable(log));
        const QStringList exportedPictures = pictureChecksums(exported);
        QCOMPARE(exportedPictures.size(), start + 25);
        QCOMPARE(exportedPictures.mid(start), clipPictures);

        // remove() fails for a missing file, so this also confirms that each output was written.
        // After an earlier failure the files stay until m_dir is destroyed.
        for (const QString& file : {clip, profile, reference, still, project,
                                    saved, exported})
            QVERIFY(QFile::remove(file));
    }
};

QTEST_MAIN(TestDefaultFilterRenders)
#include "tst_defaultfilterrenders.moc"
