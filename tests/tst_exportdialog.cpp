/*
 * Drives the export dialog through its named child widgets, lets real melt processes render, and
 * reads the files back with ffprobe and ffmpeg. A test first stores its choices in the settings,
 * then builds a dialog, which reads them as it is made, and then either inspects
 * collectProperties() or presses Export and waits for the job queue. The settings, the queue, the
 * engine's profile and the four second timeline are shared by the tests, so a test that changes a
 * path, an encoder list or the profile puts it back. Output files go to a temporary folder in the
 * home folder.
 */
#include <QtTest>
#include <QButtonGroup>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <Mlt.h>
#include <csignal>
#include <sys/resource.h>

#include "dialogs/exportdialog.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "jobs/meltjob.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// A reference to the one shared object: what a test sets here is still set when the next test
// starts.
KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Counting frames makes ffprobe decode the file, so nb_read_frames is what can really be read and
// not what a header claims. Output that is not JSON gives an empty array.
QJsonArray streams(const QString& path)
{
    const auto r = run("ffprobe", {"-v", "error", "-show_streams", "-count_frames", "-of", "json", path});
    return QJsonDocument::fromJson(r.out).object().value("streams").toArray();
}

// The choices as the dialog stores them: format row, encoder, size, rate, channels, sample rate, bit rate.
void choose(int suffix, int resolution, int frameRate, int sampleRate = 1, int bitRate = 2)
{
    // The numbers are row indexes in the dialog's lists, not values. With the defaults, sample
    // rate row 1 is 48000 Hz and bit rate row 2 is 192k.
    settings().setEncodeSuffix(suffix);
    // Back to the first video encoder, H.264. A test that wants HEVC sets row 1 after calling
    // choose(), or the choice is lost. The audio encoder is not touched here.
    settings().setEncodeVcodec(0);
    settings().setEncodeResolution(resolution);
    settings().setEncodeFrameRate(frameRate);
    settings().setEncodeAChannel(1);
    settings().setEncodeASampleRate(sampleRate);
    settings().setEncodeABitrate(bitRate);
    // Hardware encoding is also switched off, so a test that needs it has to turn it on after this
    // call.
    settings().setEncodeUseHardware(false);
}

// Gives null when no child has both this name and this type. Many callers use the result
// unchecked, so renaming a widget in the form has to be followed here.
template <class T> T* child(QObject& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// The file melt writes for the job.
QString consumerTarget(MeltJob* job)
{
    // While the export runs this is the partial file beside the target, so it differs from the
    // dialog's targetPath().
    QDomDocument document;
    document.setContent(job->xmlString());
    return document.elementsByTagName("consumer").at(0).toElement().attribute("target");
}

// ffmpeg reads the whole file and has nothing to say about it.
void decodesWithoutError(const QString& target)
{
    // The null muxer decodes everything and writes nothing, and at level "error" ffmpeg prints
    // nothing but errors, so an empty error output means that it found none. A failed check here
    // leaves this helper but not the calling test, which is why callers ask currentTestFailed()
    // afterwards.
    const ProcessResult decoded = run("ffmpeg", {"-v", "error", "-i", target, "-f", "null", "-"});
    QCOMPARE(decoded.exitCode, 0);
    QCOMPARE(QString::fromUtf8(decoded.err), QString());
}

// A property that is not set gives a null string, which compares equal to an empty one. A test for
// absence has to look at the raw pointer from get() instead.
QString value(Mlt::Properties& properties, const char* name)
{
    return QString::fromUtf8(properties.get(name));
}

} // namespace

// The simple export window on a real timeline: the job it queues, the file melt
// renders from it as ffprobe reads it, and the targets it refuses.
class TestExportDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("export-XXXXXX")};
    // Four seconds at 25 fps, 100 frames, of 320x240 video.
    QString m_clip;
    // Made once in initTestCase() and shared, so a test that needs a filter on its clip builds a
    // timeline of its own.
    std::unique_ptr<MultitrackModel> m_timeline;

    // The model keeps the tractor; the pointer is good only after initTestCase() has made the
    // model.
    Mlt::Producer* timeline() { return m_timeline->tractor(); }

    // Sets the name and presses Export; the dialog's question boxes are answered in order.
    void exportAs(ExportDialog& dialog, const QString& name, QList<QMessageBox::StandardButton> answers = {},
                  QStringList* texts = nullptr)
    {
        // The dialog adds the extension of the chosen format: "story" becomes story.mp4.
        child<QLineEdit>(dialog, "outputNameLineEdit")->setText(name);
        // Has to exist before the click, because the boxes open while the click is still being
        // handled.
        ModalAnswers answer(answers);
        child<QPushButton>(dialog, "exportButton")->click();
        // Waits until as many boxes were seen as answers were given. With no answers this holds at
        // once, so the call does not wait for the render.
        QTRY_VERIFY(answer.texts.size() >= answers.size());
        if (texts)
            *texts = answer.texts;
    }

    // Exports under the name and waits until the dialog shows the export done.
    void exportAndWait(ExportDialog& dialog, const QString& name)
    {
        exportAs(dialog, name);
        // Null when the target was refused. As in the other helpers, a failure here returns to the
        // caller, which has to check for it.
        QVERIFY(dialog.exportJob());
        // Up to five minutes, since large sizes and HEVC encode slowly on a busy machine.
        QVERIFY(waitForJobs(300000));
        // The dialog learns of the job's end through the event loop, so its done row may appear a
        // little after the queue is idle.
        QTRY_VERIFY(child<QWidget>(dialog, "exportDoneArea")->isVisible());
    }

private slots:
    void initTestCase()
    {
        // Comes before the window and the profile, so that the engine is already headless when
        // they first use it.
        Mlt::Controller::useHeadless();
        // Analysis results travel through the window's projects.
        MainWindow::singleton();
        // Set before the clip and the timeline are made, since both are built on this profile. Its
        // 25 fps are the clip's own, so one frame of the clip is one frame of the timeline.
        Mlt::Controller::singleton().setProfile("atsc_720p_25");
        QVERIFY(m_dir.isValid());
        m_clip = makeVideo(m_dir.filePath("media/clip.mp4"), 4.0, "320x240", "25");
        QVERIFY(!m_clip.isEmpty());
        m_timeline.reset(new MultitrackModel);
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // Both ends count: 0 to 99 is 100 frames, the whole clip of 4 seconds at 25 fps.
        clip.set_in_and_out(0, 99);
        m_timeline->appendClip(0, clip);
        settings().setEncodePath(m_dir.path());
        settings().setEncodeFreeSpaceCheck(false);
    }

    void cleanup()
    {
        // Runs after each test and each data row. Some tests pause the queue, and if one fails
        // before resuming it, the wait below would be for jobs that never start.
        JobQueue::singleton().resume();
        QVERIFY(waitForJobs());
        // Tests count the jobs on the list, so finished ones must not be carried over to the next
        // test.
        JobQueue::singleton().removeFinished();
    }

    // The expected column holds name=value pairs parted by spaces, so neither a name nor a value
    // may contain a space or an equals sign. Only the pairs listed are compared.
    void chosenSettingsBecomeConsumerProperties_data()
    {
        QTest::addColumn<int>("suffix");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("frameRate");
        QTest::addColumn<QString>("expected");
        // Rate row 2 is 30 fps, written as the fraction 30000000/1000000. Size row 0 is 640x480.
        QTest::newRow("MP4 480P 30fps") << 0 << 0 << 2
                                        << "f=mp4 vcodec=libx264 width=640 height=480 frame_rate_num=30000000 "
                                           "frame_rate_den=1000000 g=150 channels=2 acodec=aac ar=48000 ab=192k";
        QTest::newRow("MKV 2K 25fps") << 2 << 3 << 1 << "f=mkv width=2048 height=1080 frame_rate_num=25000000";
        // Sound alone: the size and rate rows are given but must leave no trace in the properties.
        QTest::newRow("MP3") << 3 << 0 << 0 << "f=mp3 vn=1 video_off=1 acodec=libmp3lame channels=2 ar=48000 ab=192k";
    }
    void chosenSettingsBecomeConsumerProperties()
    {
        QFETCH(int, suffix);
        QFETCH(int, resolution);
        QFETCH(int, frameRate);
        QFETCH(QString, expected);
        choose(suffix, resolution, frameRate);
        // Built after choose(), because the dialog takes its choices from the settings as it is
        // made.
        ExportDialog dialog(timeline());
        // The caller owns the returned properties.
        std::unique_ptr<Mlt::Properties> properties(dialog.collectProperties());
        for (const QString& pair : expected.split(' ')) {
            const QStringList parts = pair.split('=');
            QCOMPARE(value(*properties, parts[0].toUtf8().constData()), parts[1]);
        }
        // Expected in each row, also for the formats that have no MP4 index to move to the front.
        QCOMPARE(value(*properties, "movflags"), QString("+faststart"));
        // A negative value tells the MLT consumer not to drop frames when rendering falls behind,
        // which an export must never do.
        QCOMPARE(value(*properties, "real_time"), QString("-1"));
        // Checks the raw pointers, since value() would turn a missing property into an empty
        // string and could not tell the two apart.
        if (suffix == 3) {
            for (const char* absent : {"vcodec", "width", "height", "frame_rate_num", "g"})
                QVERIFY2(!properties->get(absent), absent);
        }
    }

    // AVI with HEVC writes HEVC that decodes, not a stream readers take for raw pictures.
    void aviWithHevcDecodes()
    {
        choose(1, 0, 1);
        // Row 1 is HEVC. It has to follow choose(), which sets the encoder back to row 0.
        settings().setEncodeVcodec(1);
        ExportDialog dialog(timeline());
        dialog.show();
        exportAs(dialog, "hevc");
        QVERIFY(waitForJobs(300000));
        const QString target = m_dir.filePath("hevc.avi");
        QTRY_VERIFY(child<QWidget>(dialog, "exportDoneArea")->isVisible());
        const QJsonObject video = ffprobeStream(target, "video");
        QCOMPARE(video.value("codec_name").toString(), QString("hevc"));
        // The whole timeline: 4 seconds at 25 fps are 100 frames.
        QCOMPARE(video.value("nb_read_frames").toString(), QString("100"));
        // Maps the video stream alone, so a complaint can only be about the picture. The sound is
        // covered by the test of the offered encoders.
        const ProcessResult decoded = run("ffmpeg", {"-v", "error", "-i", target, "-map", "0:v", "-f", "null", "-"});
        QCOMPARE(decoded.exitCode, 0);
        QCOMPARE(QString::fromUtf8(decoded.err), QString());
        QVERIFY(QFile::remove(target));
    }

    // Each format with each video and audio encoder the dialog offers for it writes
    // what it names, and the file decodes without an error.
    void offeredEncodersWriteWhatTheyNameAndDecode_data()
    {
        // The format names are ffprobe's own, so MKV appears as matroska. The empty video name for
        // MP3 stands for a file without a video stream.
        QTest::addColumn<int>("suffix");
        QTest::addColumn<int>("vcodec");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("video");
        QTest::newRow("MP4 H.264") << 0 << 0 << "mp4" << "h264";
        QTest::newRow("MP4 HEVC") << 0 << 1 << "mp4" << "hevc";
        QTest::newRow("AVI H.264") << 1 << 0 << "avi" << "h264";
        QTest::newRow("AVI HEVC") << 1 << 1 << "avi" << "hevc";
        QTest::newRow("MKV H.264") << 2 << 0 << "matroska" << "h264";
        QTest::newRow("MKV HEVC") << 2 << 1 << "matroska" << "hevc";
        QTest::newRow("MP3") << 3 << 0 << "mp3" << "";
    }
    void offeredEncodersWriteWhatTheyNameAndDecode()
    {
        QFETCH(int, suffix);
        QFETCH(int, vcodec);
        QFETCH(QString, format);
        QFETCH(QString, video);
        choose(suffix, 0, 1);
        settings().setEncodeVcodec(vcodec);
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // Two seconds: a shorter AAC track in AVI hides the empty last chunk.
        clip.set_in_and_out(0, 49);
        // The dialog fills this list to suit the stored format, so a throwaway dialog is asked how
        // many audio encoders there are for the current row.
        const int audioCodecs = ExportDialog(&clip).findChild<QComboBox*>("audioCodecCombobox")->count();
        // With an empty list the loop below would pass without exporting anything.
        QVERIFY(audioCodecs > 0);
        for (int i = 0; i < audioCodecs; ++i) {
            // Stored before the dialog of this round is made, which then opens with this encoder
            // selected.
            settings().setEncodeACodec(i);
            ExportDialog dialog(&clip);
            dialog.show();
            // The text in the list is later compared with ffprobe's codec_name as it stands, so
            // the labels have to be spelled the way ffprobe spells them.
            const QString audio = child<QComboBox>(dialog, "audioCodecCombobox")->currentText();
            // Format, encoder and audio row make the name unique, so no round meets a file that is
            // already there and its question.
            exportAs(dialog, QString("offered-%1-%2-%3").arg(suffix).arg(vcodec).arg(i));
            QVERIFY(dialog.exportJob());
            QVERIFY(waitForJobs(300000));
            QTRY_VERIFY(child<QWidget>(dialog, "exportDoneArea")->isVisible());
            const QString target = dialog.targetPath();
            const ProcessResult probed = run("ffprobe", {"-v", "error", "-show_entries", "format=format_name",
                                                         "-of", "default=nw=1:nk=1", target});
            // ffprobe gives a list of names for one container, such as "matroska,webm", so the
            // expected one has to be among them and not equal to the whole.
            QVERIFY2(QString::fromUtf8(probed.out).trimmed().split(',').contains(format), probed.out.constData());
            QCOMPARE(ffprobeStream(target, "video").value("codec_name").toString(), video);
            QCOMPARE(ffprobeStream(target, "audio").value("codec_name").toString(), audio);
            decodesWithoutError(target);
            // A failed comparison inside the helper only left the helper; this line ends the test
            // as well.
            QVERIFY(!QTest::currentTestFailed());
            QVERIFY(QFile::remove(target));
            JobQueue::singleton().removeFinished();
        }
        // choose() leaves the audio encoder alone, so the first row is put back here for the tests
        // that follow.
        settings().setEncodeACodec(0);
    }

    // A second of the timeline exported at each offered rate in each format keeps
    // every frame at that rate and decodes without a word from ffmpeg.
    void everyOfferedRateHoldsTheTimeline_data()
    {
        // Three formats by five rates make 15 rows. MP3 is left out, having no picture rate.
        QTest::addColumn<int>("suffix");
        QTest::addColumn<int>("frameRate");
        QTest::addColumn<QString>("format");
        const QList<QPair<QString, QString>> formats {{"MP4", "mp4"}, {"AVI", "avi"}, {"MKV", "matroska"}};
        const QStringList rates {"24", "25", "30", "50", "60"};
        // The list positions double as the row numbers stored in the settings, so both lists must
        // keep the order the dialog uses.
        for (int suffix = 0; suffix < formats.size(); ++suffix)
            for (int rate = 0; rate < rates.size(); ++rate)
                QTest::addRow("%s %s fps", qPrintable(formats[suffix].first), qPrintable(rates[rate]))
                    << suffix << rate << formats[suffix].second;
    }
    void everyOfferedRateHoldsTheTimeline()
    {
        QFETCH(int, suffix);
        QFETCH(int, frameRate);
        QFETCH(QString, format);
        choose(suffix, 0, frameRate);
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // 25 frames at the timeline's 25 fps are exactly one second, so an export at 60 fps must
        // hold 60 frames and one at 24 fps must hold 24.
        clip.set_in_and_out(0, 24);
        ExportDialog dialog(&clip);
        dialog.show();
        auto* rates = child<QComboBox>(dialog, "frameRateComboBox");
        // A rate added to the dialog fails here until it gets its own rows above.
        QCOMPARE(rates->count(), 5);
        // Taken from the dialog's text, "60fps" giving 60, so that the file is compared with what
        // the user is shown.
        const int rate = rates->currentText().remove("fps").toInt();
        QCOMPARE(rates->currentIndex(), frameRate);
        // Read back from the dialog rather than assumed to be the stored 48000 Hz, because MKV at
        // 24 fps falls back to 44100 Hz.
        auto* sampleRates = child<QComboBox>(dialog, "audioSampleRateCombobox");
        const QString sampleRate = sampleRates->currentText().remove("Hz");
        exportAndWait(dialog, QString("rate-%1-%2").arg(suffix).arg(rate));
        QVERIFY(!QTest::currentTestFailed());
        const QString target = dialog.targetPath();
        const ProcessResult probed = run("ffprobe", {"-v", "error", "-show_entries", "format=format_name",
                                                     "-of", "default=nw=1:nk=1", target});
        QVERIFY2(QString::fromUtf8(probed.out).trimmed().split(',').contains(format), probed.out.constData());
        const QJsonObject video = ffprobeStream(target, "video");
        QCOMPARE(video.value("r_frame_rate").toString(), QString("%1/1").arg(rate));
        // One second long, so the number of frames equals the rate.
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), rate);
        QCOMPARE(ffprobeStream(target, "audio").value("sample_rate").toString(), sampleRate);
        decodesWithoutError(target);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(QFile::remove(target));
    }

    // MKV at 24 fps cannot carry 48000 Hz sound that decodes cleanly: it is not offered there.
    void mkvAt24FpsDoesNotOffer48000Hz()
    {
        // Starts from MKV at 25 fps with 48000 Hz, a pairing that is allowed, so the change to 24
        // fps below is what takes it away.
        choose(2, 0, 1);
        ExportDialog dialog(timeline());
        dialog.show();
        auto* rates = child<QComboBox>(dialog, "frameRateComboBox");
        auto* sampleRates = child<QComboBox>(dialog, "audioSampleRateCombobox");
        // Single entries can be disabled only through the item model, which is what a QComboBox
        // has by default.
        auto* model = qobject_cast<QStandardItemModel*>(sampleRates->model());
        QVERIFY(model);
        QCOMPARE(sampleRates->currentText(), QString("48000Hz"));
        // Row 0 is 24 fps. The rate in use is no longer allowed, so the dialog moves to 44100 Hz
        // and stores that row too.
        rates->setCurrentIndex(0);
        QCOMPARE(sampleRates->currentText(), QString("44100Hz"));
        QVERIFY(!model->item(1)->isEnabled());
        QCOMPARE(settings().encodeASampleRate(), 0);
        // 30 fps offers 48000 Hz again.
        rates->setCurrentIndex(2);
        QVERIFY(model->item(1)->isEnabled());
        rates->setCurrentIndex(0);
        QVERIFY(!model->item(1)->isEnabled());
        // The limit belongs to the pair of MKV and 24 fps: with the rate still at 24, changing to
        // MP4 lifts it.
        child<QListWidget>(dialog, "suffixListWidget")->setCurrentRow(0);
        QVERIFY(model->item(1)->isEnabled());
        // The entry is not merely enabled: choosing it at 24 fps in MP4 reaches the consumer's
        // properties.
        sampleRates->setCurrentIndex(1);
        std::unique_ptr<Mlt::Properties> properties(dialog.collectProperties());
        QCOMPARE(value(*properties, "ar"), QString("48000"));
        QCOMPARE(value(*properties, "frame_rate_num"), QString("24000000"));
    }

    void everyOfferedResolutionWritesItsSize_data()
    {
        // The first column is the row in the dialog's list. The name must match the text shown
        // there, and the size is what ffprobe has to find in the file.
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("480P") << 0 << "480P" << 640 << 480;
        QTest::newRow("720P") << 1 << "720P" << 1280 << 720;
        QTest::newRow("1080P") << 2 << "1080P" << 1920 << 1080;
        QTest::newRow("2K") << 3 << "2K" << 2048 << 1080;
        QTest::newRow("4K") << 4 << "4K" << 4096 << 2160;
    }
    void everyOfferedResolutionWritesItsSize()
    {
        QFETCH(int, resolution);
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        // MP4 at 25 fps, the timeline's own rate, so that the number of frames carries over
        // unchanged.
        choose(0, resolution, 1);
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // Half a second keeps the largest sizes quick to encode.
        clip.set_in_and_out(0, 11);
        ExportDialog dialog(&clip);
        dialog.show();
        auto* sizes = child<QComboBox>(dialog, "resolutionCombobox");
        // Ties the table above to the dialog: a size added to one must be added to the other.
        QCOMPARE(sizes->count(), 5);
        QCOMPARE(sizes->currentText(), name);
        exportAndWait(dialog, QString("size-%1").arg(name));
        QVERIFY(!QTest::currentTestFailed());
        const QString target = dialog.targetPath();
        const QJsonObject video = ffprobeStream(target, "video");
        QCOMPARE(video.value("width").toInt(), width);
        QCOMPARE(video.value("height").toInt(), height);
        // Frames 0 to 11 are 12 frames, with both ends counted.
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), 12);
        decodesWithoutError(target);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(QFile::remove(target));
    }

    void qualityBitRateAndEstimateRowsAreBuiltHiddenAndNotRead()
    {
        // MP4, 720P, 25 fps.
        choose(0, 1, 1);
        ExportDialog dialog(timeline());
        dialog.show();
        // Taken before the hidden controls are touched, to compare with the properties afterwards.
        std::unique_ptr<Mlt::Properties> before(dialog.collectProperties());
        auto* best = child<QRadioButton>(dialog, "qualityBestRadioButton");
        QVERIFY(best->isChecked());
        QCOMPARE(best->group(), child<QButtonGroup>(dialog, "buttonGroup"));
        QCOMPARE(best->group()->buttons().size(), 3);
        auto* bitRate = child<QComboBox>(dialog, "videoBitRateCombobox");
        // The rows run from 64k at index 0 to 80M at index 25.
        QCOMPARE(bitRate->count(), 26);
        QCOMPARE(bitRate->currentText(), QString("64k"));
        QCOMPARE(bitRate->itemText(25), QString("80M"));
        QCOMPARE(child<QLabel>(dialog, "label_10")->text(), QString("Quaylity:"));
        // Asked after the dialog was shown; before that, isVisible() is false for any child and
        // would prove nothing.
        for (const char* name : {"label_10", "videoQualityArea", "label_14", "videoBitRateCombobox", "label",
                                 "label_2", "label_3", "label_4", "label_5"})
            QVERIFY2(!child<QWidget>(dialog, name)->isVisible(), name);
        QCOMPARE(child<QLabel>(dialog, "label_4")->text(), QString("000.0MB"));
        // Moves the quality and the bit rate away from their first choice; if either were read,
        // the properties below would differ.
        child<QRadioButton>(dialog, "qualityGoodRadioButton")->setChecked(true);
        bitRate->setCurrentIndex(20);
        std::unique_ptr<Mlt::Properties> after(dialog.collectProperties());
        // Equal counts together with equal values for each name rule out an added, a lost and a
        // changed property. The second set is looked up by name, so its order does not matter.
        QCOMPARE(after->count(), before->count());
        for (int i = 0; i < before->count(); ++i)
            QCOMPARE(QString(after->get(before->get_name(i))), QString(before->get(i)));
    }

    void choicesAreRestoredWithoutWritingAndIgnoreTheWheel()
    {
        // AVI, 2K and 60 fps: none of them is the first row, so a dialog that ignored the settings
        // would be noticed.
        choose(1, 3, 4);
        // This folder is never made.
        settings().setEncodePath(m_dir.filePath("gone"));
        ExportDialog dialog(timeline());
        dialog.show();
        auto* resolution = child<QComboBox>(dialog, "resolutionCombobox");
        QCOMPARE(resolution->currentText(), QString("2K"));
        QCOMPARE(child<QComboBox>(dialog, "frameRateComboBox")->currentText(), QString("60fps"));
        QCOMPARE(child<QListWidget>(dialog, "suffixListWidget")->currentItem()->text(), QString("AVI"));
        QCOMPARE(child<QComboBox>(dialog, "audioChannelCombobox")->count(), 2);
        // A folder that is gone shows the movies folder; the setting keeps its path.
        QCOMPARE(child<QLineEdit>(dialog, "saveToLineEdit")->text(),
                 QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
        // Showing another folder must not store it: the path may be on a drive that is back the
        // next time.
        QCOMPARE(settings().encodePath(), m_dir.filePath("gone"));

        // An angle of -120 is one notch towards the user, which would normally move a combo box to
        // its next row.
        QWheelEvent wheel(QPointF(5, 5), resolution->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(resolution, &wheel);
        QCOMPARE(resolution->currentIndex(), 3);
        // A change made through the list, unlike the wheel, is stored at once.
        resolution->setCurrentIndex(1);
        QCOMPARE(settings().encodeResolution(), 1);
        // Row 3 is MP3, which has no use for the video choices, so the whole video area goes away.
        child<QListWidget>(dialog, "suffixListWidget")->setCurrentRow(3);
        QCOMPARE(settings().encodeSuffix(), 3);
        QVERIFY(child<QWidget>(dialog, "videoArea")->isHidden());
        // The shared folder setting goes back to the temporary folder, where the later tests
        // expect their files.
        settings().setEncodePath(m_dir.path());
    }

    // The radio indicators, the audio expander, the combo arrow and the folder button are
    // images of the program's own, not characters of whatever font is there.
    void formImagesAreBuiltInAndDrawn()
    {
        ExportDialog dialog(timeline());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString sheet = child<QWidget>(dialog, "qssWidget")->styleSheet();
        QStringList images;
        // Captures the path inside each url(...) that starts with ":/", Qt's mark for a file built
        // into the program. A url of another kind is not picked up.
        static const QRegularExpression url(R"(url\((:/[^)]+)\))");
        for (auto match = url.globalMatch(sheet); match.hasNext();)
            images << match.next().captured(1);
        for (const char* image : {":/icons/other/checked.png", ":/icons/other/unchecked.png",
                                  ":/icons/dark/32x32/down-arrow.png", ":/icons/dark/32x32/up-arrow.png",
                                  ":/icons/dark/32x32/combobox-arrow.png", ":/icons/dark/32x32/selectfolder.png"})
            QVERIFY2(images.contains(image), image);
        // Goes through every image the sheet names, not just the six above. A path missing from
        // the resources loads as a null image, where a style sheet would simply draw nothing.
        for (const QString& image : images)
            QVERIFY2(!QImage(image).isNull(), qPrintable(image));

        auto* expand = child<QPushButton>(dialog, "expandAudioButton");
        auto* folder = child<QPushButton>(dialog, "lineEditButton");
        // Without text, whatever these two buttons show has to come from their images.
        QVERIFY(expand->text().isEmpty());
        QVERIFY(folder->text().isEmpty());
        QCOMPARE(folder->size(), QSize(32, 16));
        // Kept to compare with the opened state after the click.
        const QImage folded = expand->grab().toImage();
        // More than two colours means that there is a picture with shades and not just a flat
        // background.
        QVERIFY(colourCount(folded) > 2);
        QVERIFY(colourCount(folder->grab().toImage()) > 2);
        expand->click();
        QVERIFY(expand->isChecked());
        QVERIFY(child<QWidget>(dialog, "audioArea")->isVisible());
        QVERIFY(expand->grab().toImage() != folded);
        // Checked and unchecked radio buttons look different.
        auto* gpu = child<QRadioButton>(dialog, "gpuAccelRadioButton");
        // setChecked() does not emit clicked(), so this only changes how the button looks. A real
        // click can bring up a message box, which nothing here would answer.
        gpu->setChecked(false);
        const QImage off = gpu->grab().toImage();
        gpu->setChecked(true);
        QVERIFY(gpu->grab().toImage() != off);
        gpu->setChecked(false);
        screenshot(&dialog, "exportdialog");
    }

    // Each named row layout holds the widget its row is about.
    void formRowsAreNamedLayouts_data()
    {
        // Layouts are looked up by the object names the form gives them, so renaming a layout or
        // moving a widget to another row has to be followed in this table.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("widget");
        const QList<QPair<const char*, const char*>> rows {
            {"horizontalLayout", "qssWidget"},           {"horizontalLayout_3", "widgetLeft"},
            {"horizontalLayout_2", "suffixListWidget"},  {"verticalLayout", "scrollArea"},
            {"verticalLayout_2", "exportWidget"},        {"horizontalLayout_5", "label_6"},
            {"horizontalLayout_11", "outputNameLineEdit"}, {"horizontalLayout_12", "saveToLineEdit"},
            {"horizontalLayout_6", "lineWidget_2"},      {"formLayout", "videoCodecCombo"},
            {"horizontalLayout_7", "qualityGoodRadioButton"}, {"horizontalLayout_9", "expandAudioButton"},
            {"formLayout_3", "audioBitRateCombobox"},    {"horizontalLayout_8", "gpuAccelRadioButton"},
            {"horizontalLayout_13", "closeButton"},      {"horizontalLayout_10", "progressBar"},
            {"horizontalLayout_4", "exportButton"}};
        for (const auto& row : rows)
            QTest::newRow(row.first) << row.first << row.second;
    }
    void formRowsAreNamedLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, widget);
        ExportDialog dialog(timeline());
        auto* rowLayout = dialog.findChild<QLayout*>(layout);
        QVERIFY(rowLayout);
        auto* rowWidget = dialog.findChild<QWidget*>(widget);
        QVERIFY(rowWidget);
        // indexOf() finds direct items alone and gives -1 otherwise, so a widget that sits deeper,
        // inside another widget of the row, would not pass.
        QVERIFY(rowLayout->indexOf(rowWidget) >= 0);
    }

    // Sizes and size policies of the form's widgets as built, before the dialog's sheet acts.
    void formWidgetsHaveTheirSizesAndPolicies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        // Qt's own limit, which is what maximumSize() reports where the form sets none.
        const int unbounded = QWIDGETSIZE_MAX;
        // The policy columns are plain integers, so the test casts what the widget reports before
        // comparing.
        const int preferred = QSizePolicy::Preferred;
        QTest::newRow("widgetLeft") << "widgetLeft" << QSize(248, 0) << QSize(248, unbounded) << preferred << preferred;
        QTest::newRow("exportWidget") << "exportWidget" << QSize(0, 140) << QSize(unbounded, 140) << preferred
                                      << preferred;
        QTest::newRow("lineWidget") << "lineWidget" << QSize(0, 1) << QSize(unbounded, 1)
                                    << int(QSizePolicy::Expanding) << preferred;
        QTest::newRow("label_7") << "label_7" << QSize(107, 0) << QSize(107, unbounded) << preferred << preferred;
        QTest::newRow("label_8") << "label_8" << QSize(107, 0) << QSize(107, unbounded) << preferred << preferred;
        QTest::newRow("saveToLineEdit") << "saveToLineEdit" << QSize(405, 32) << QSize(405, 32)
                                        << int(QSizePolicy::Expanding) << int(QSizePolicy::Fixed);
        // The minimum height is 0 and the maximum 1, so the line may shrink away but never grows
        // thicker.
        QTest::newRow("lineWidget_2") << "lineWidget_2" << QSize(100, 0) << QSize(unbounded, 1)
                                      << int(QSizePolicy::Expanding) << preferred;
        QTest::newRow("audioTitleArea") << "audioTitleArea" << QSize(0, 0) << QSize(unbounded, unbounded)
                                        << int(QSizePolicy::Fixed) << preferred;
        QTest::newRow("lineWidget_3") << "lineWidget_3" << QSize(454, 1) << QSize(454, 1) << int(QSizePolicy::Fixed)
                                      << preferred;
        QTest::newRow("expandAudioButton") << "expandAudioButton" << QSize(32, 32) << QSize(32, 32)
                                           << int(QSizePolicy::Minimum) << int(QSizePolicy::Fixed);
        QTest::newRow("qualityBestRadioButton") << "qualityBestRadioButton" << QSize(117, 0)
                                                << QSize(120, unbounded) << int(QSizePolicy::Minimum)
                                                << int(QSizePolicy::Fixed);
        QTest::newRow("exportDoneArea") << "exportDoneArea" << QSize(0, 32) << QSize(unbounded, unbounded)
                                        << preferred << preferred;
        QTest::newRow("exportProgressArea") << "exportProgressArea" << QSize(0, 32) << QSize(unbounded, 32)
                                            << preferred << preferred;
        QTest::newRow("progressBar") << "progressBar" << QSize(400, 0) << QSize(unbounded, 4)
                                     << int(QSizePolicy::Expanding) << int(QSizePolicy::Fixed);
        QTest::newRow("exportArea") << "exportArea" << QSize(0, 32) << QSize(unbounded, 32) << preferred
                                    << preferred;
    }
    void formWidgetsHaveTheirSizesAndPolicies()
    {
        QFETCH(QString, name);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        // Not shown on purpose for this check: size rules of a style sheet take effect when a
        // widget is polished for showing, and would then replace the values compared here.
        ExportDialog dialog(timeline());
        auto* widget = child<QWidget>(dialog, qPrintable(name));
        QVERIFY(widget);
        QCOMPARE(widget->minimumSize(), minimum);
        QCOMPARE(widget->maximumSize(), maximum);
        QCOMPARE(int(widget->sizePolicy().horizontalPolicy()), horizontal);
        QCOMPARE(int(widget->sizePolicy().verticalPolicy()), vertical);
    }

    // Spacing and margins of the form's layouts, and the layout of each form row.
    void formLayoutsHaveTheirSpacingAndMargins_data()
    {
        QTest::addColumn<QString>("name");
        // A spacing of -2 marks a layout whose spacing is not compared; 0 is a real value and is
        // checked.
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QList<int>>("margins"); // left, top, right, bottom
        QTest::newRow("horizontalLayout") << "horizontalLayout" << 0 << QList<int>({0, 0, 0, 0});
        QTest::newRow("horizontalLayout_3") << "horizontalLayout_3" << 0 << QList<int>({0, 0, 0, 0});
        QTest::newRow("horizontalLayout_2") << "horizontalLayout_2" << -2 << QList<int>({24, 24, 24, 24});
        QTest::newRow("verticalLayout") << "verticalLayout" << -2 << QList<int>({24, 24, 24, 24});
        QTest::newRow("verticalLayout_4") << "verticalLayout_4" << -2 << QList<int>({0, 0, 0, 0});
        QTest::newRow("horizontalLayout_6") << "horizontalLayout_6" << 0 << QList<int>({0, 6, 0, 0});
        QTest::newRow("horizontalLayout_7") << "horizontalLayout_7" << 0 << QList<int>({0, 0, 0, 0});
        QTest::newRow("horizontalLayout_9") << "horizontalLayout_9" << -2 << QList<int>({0, 6, 6, 6});
        QTest::newRow("formLayout") << "formLayout" << -2 << QList<int>({29, 0, 0, 0});
        QTest::newRow("formLayout_3") << "formLayout_3" << -2 << QList<int>({21, 0, 0, 0});
        QTest::newRow("horizontalLayout_13") << "horizontalLayout_13" << -2 << QList<int>({0, 0, 0, 0});
        QTest::newRow("horizontalLayout_10") << "horizontalLayout_10" << -2 << QList<int>({0, 0, 0, 0});
        QTest::newRow("horizontalLayout_4") << "horizontalLayout_4" << -2 << QList<int>({0, 0, 0, 0});
    }
    void formLayoutsHaveTheirSpacingAndMargins()
    {
        QFETCH(QString, name);
        QFETCH(int, spacing);
        QFETCH(QList<int>, margins);
        ExportDialog dialog(timeline());
        auto* layout = dialog.findChild<QLayout*>(name);
        QVERIFY(layout);
        // The list is in the order the QMargins constructor takes: left, top, right, bottom.
        QCOMPARE(layout->contentsMargins(), QMargins(margins.at(0), margins.at(1), margins.at(2), margins.at(3)));
        // Skips the rows marked -2. For a form layout spacing() could not be used anyway: it gives
        // -1 when the horizontal and vertical spacing differ, as 24 and 16 do.
        if (spacing >= 0)
            QCOMPARE(layout->spacing(), spacing);
        // Form layouts have a gap for each direction, checked here for both forms in the table.
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            QCOMPARE(form->horizontalSpacing(), 24);
            QCOMPARE(form->verticalSpacing(), 16);
            QCOMPARE(form->labelAlignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        }
    }

    void formControlsHaveTheirSizesCursorsAndLooks()
    {
        ExportDialog dialog(timeline());
        dialog.show();
        // Sizes and colours are read from what is on the screen, so the window has to be laid out
        // and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Combos are as wide as their text up to 240, not stretched to it.
        for (const char* name : {"videoCodecCombo", "resolutionCombobox", "frameRateComboBox", "videoBitRateCombobox",
                                 "audioCodecCombobox", "audioChannelCombobox", "audioSampleRateCombobox",
                                 "audioBitRateCombobox"}) {
            auto* combo = child<QComboBox>(dialog, name);
            QCOMPARE(combo->maximumWidth(), 240);
            QVERIFY2(combo->minimumWidth() < 240, name);
        }

        // Export keeps the arrow; the folder button points; the other buttons keep the default.
        auto* exportButton = child<QPushButton>(dialog, "exportButton");
        // The attribute tells a cursor set on the button itself from one taken over from its
        // parent. The shape alone cannot, because an arrow is also what a widget shows when
        // nothing was set.
        QVERIFY(exportButton->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(exportButton->cursor().shape(), Qt::ArrowCursor);
        for (const char* name : {"openFolderButton", "closeButton", "cancelButton", "expandAudioButton"})
            QVERIFY2(!child<QPushButton>(dialog, name)->testAttribute(Qt::WA_SetCursor), name);
        auto* folder = child<QPushButton>(dialog, "lineEditButton");
        QCOMPARE(folder->cursor().shape(), Qt::PointingHandCursor);
        for (const char* name : {"exportButton", "openFolderButton", "closeButton", "cancelButton"})
            QCOMPARE(child<QPushButton>(dialog, name)->size(), QSize(120, 32));
        QCOMPARE(child<QLineEdit>(dialog, "outputNameLineEdit")->size(), QSize(405, 32));

        // The host's sheet draws the radio buttons; the panel's sheet everything else.
        QWidget* host = child<QWidget>(dialog, "qssWidget")->parentWidget();
        QVERIFY(host->styleSheet().contains("QRadioButton::indicator:checked"));
        QVERIFY(!host->styleSheet().contains("#qssWidget"));
        QCOMPARE(host->windowTitle(), QString("Form"));

        // The scroll bar ends in its groove: no arrow buttons at either end.
        auto* bar = new QScrollBar(Qt::Vertical, child<QWidget>(dialog, "scrollAreaWidgetContents"));
        bar->setRange(0, 100);
        bar->setPageStep(10);
        // The middle of the range keeps the handle clear of both ends, which are examined below.
        bar->setValue(50);
        bar->resize(8, 300);
        bar->show();
        const QImage image = bar->grab().toImage();
        QCOMPARE(image.width(), 8);
        // The bar is 300 high, so the strips cover 0 to 23 and 276 to 299. One single colour in
        // each means that no arrow is drawn there.
        for (const QRect& end : {QRect(0, 0, 8, 24), QRect(0, 276, 8, 24)})
            QCOMPARE(colourCount(image.copy(end)), 1);
        // The bar as a whole has more than one colour, so the plain ends are not just those of an
        // empty picture.
        QVERIFY(colourCount(image) > 1);
    }

    void gpuButtonWithoutEncodersSaysSoAndTurnsOff()
    {
        // An empty list is the state in which no hardware encoder is known.
        settings().setEncodeHardware({});
        settings().setEncodeUseHardware(false);
        ExportDialog dialog(timeline());
        dialog.show();
        auto* gpu = child<QRadioButton>(dialog, "gpuAccelRadioButton");
        // Armed first, because the box opens during the click.
        ModalAnswers answer({QMessageBox::Ok});
        gpu->click();
        QCOMPARE(answer.texts, QStringList {"GPU accelerated video encoding is not supported."});
        // Both the button and the stored choice fall back, so a later export does not ask for an
        // encoder that is not there.
        QVERIFY(!gpu->isChecked());
        QVERIFY(!settings().encodeUseHardware());
    }

    void hardwareEncoderReplacesTheSoftwareOneOfItsCodec()
    {
        // Has to come first, since it resets the encoder and the hardware choice that the next
        // lines set.
        choose(0, 2, 1);
        settings().setEncodeVcodec(1);
        settings().setEncodeUseHardware(true);
        // One encoder for each codec, of different families: with HEVC chosen, the entry for HEVC
        // has to be taken although the one for H.264 comes first.
        settings().setEncodeHardware({"h264_nvenc", "hevc_amf"});
        {
            ExportDialog dialog(timeline());
            std::unique_ptr<Mlt::Properties> properties(dialog.collectProperties());
            QCOMPARE(value(*properties, "vcodec"), QString("hevc_amf"));
        }
        // Now the list has nothing for HEVC. The software encoder stays, even with hardware
        // encoding on, and the codec the user chose is kept.
        settings().setEncodeHardware({"h264_nvenc"});
        ExportDialog dialog(timeline());
        std::unique_ptr<Mlt::Properties> properties(dialog.collectProperties());
        QCOMPARE(value(*properties, "vcodec"), QString("libx265"));
        // The list is emptied for the later tests; the switch itself is reset by their choose().
        settings().setEncodeHardware({});
    }

    void timelineExportsAsMp4WithTheIndexFirst()
    {
        // MP4, 720P, 25 fps: the size and rate of the engine's profile.
        choose(0, 1, 1);
        ExportDialog dialog(timeline());
        dialog.show();
        exportAs(dialog, "story");
        MeltJob* job = dialog.exportJob();
        QVERIFY(job);
        // The dialog names the final file, while the job's document names the partial one.
        QCOMPARE(dialog.targetPath(), m_dir.filePath("story.mp4"));

        QDomDocument document;
        QVERIFY(document.setContent(job->xmlString()));
        const QDomElement consumer = document.documentElement().elementsByTagName("consumer").at(0).toElement();
        const QDomNodeList profiles = document.elementsByTagName("profile");
        // The consumer has to stand directly behind the last profile element. The position is
        // compared, not just its presence.
        QCOMPARE(consumer.previousSiblingElement(), profiles.at(profiles.size() - 1).toElement());
        QCOMPARE(consumer.attribute("mlt_service"), QString("avformat"));
        // Written beside the target until the job succeeds.
        QVERIFY(consumer.attribute("target").startsWith(m_dir.filePath("story.partial-")));
        QVERIFY(consumer.attribute("target").endsWith(".mp4"));
        QCOMPARE(consumer.attribute("strict"), QString("experimental"));
        QCOMPARE(consumer.attribute("width"), QString("1280"));
        // Checked for being empty first, or the loop would pass without looking at anything.
        const QDomNodeList playlists = document.elementsByTagName("playlist");
        QVERIFY(!playlists.isEmpty());
        // With autoclose an MLT playlist closes each clip once it has been played, so a long
        // timeline does not keep all its files open during the render.
        for (int i = 0; i < playlists.size(); ++i)
            QCOMPARE(playlists.at(i).toElement().attribute("autoclose"), QString("1"));

        QVERIFY(waitForJobs());
        QTRY_VERIFY(child<QWidget>(dialog, "exportDoneArea")->isVisible());
        QVERIFY(colourCount(screenshot(&dialog, "exportdialog-done")) > 2);
        const QString output = dialog.targetPath();
        const QJsonObject video = ffprobeStream(output, "video");
        QCOMPARE(video.value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.value("width").toInt(), 1280);
        QCOMPARE(video.value("height").toInt(), 720);
        QCOMPARE(video.value("r_frame_rate").toString(), QString("25/1"));
        // 100 frames at 25 fps: nothing of the four seconds is dropped or doubled.
        QCOMPARE(video.value("nb_read_frames").toString(), QString("100"));
        const QJsonObject audio = ffprobeStream(output, "audio");
        QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
        QCOMPARE(audio.value("channels").toInt(), 2);
        QCOMPARE(audio.value("sample_rate").toString(), QString("48000"));
        // The effect of movflags=+faststart in the file itself: the index precedes the media data,
        // so playback can begin before the whole file has arrived.
        QVERIFY(moovBeforeMdat(output));
    }

    void exportMatchesMeltRenderingTheSameProject()
    {
        // 50 frames of the clip in a 1080p project, a different video mode from the one the other
        // tests use.
        const QString project = meltProject(m_dir.filePath("melt.mlt"),
                                            {m_clip, "in=0", "out=49", "-profile", "atsc_1080p_25"});
        QVERIFY(!project.isEmpty());
        // Opening the project makes its video mode the engine's.
        Mlt::Controller::singleton().setProfile("atsc_1080p_25");
        // A guard and not a last line, because a failed check returns from the middle of the test
        // and the next tests still need the 720p profile.
        auto restoreProfile = qScopeGuard([] { Mlt::Controller::singleton().setProfile("atsc_720p_25"); });
        Mlt::Producer service(Mlt::Controller::singleton().profile(), "xml", project.toUtf8().constData());
        QVERIFY(service.is_valid());
        service.set("kadrion", 1);
        // Size row 2 is 1080P, the same as the project.
        choose(0, 2, 1);
        ExportDialog dialog(&service);
        dialog.show();
        exportAs(dialog, "bymelt");
        QVERIFY(dialog.exportJob());
        const QString ours = dialog.targetPath();
        const QString reference = m_dir.filePath("reference.mp4");
        // By hand: melt on the job's own document, writing to another file.
        const QString byHand = m_dir.filePath("byhand.mlt");
        // Read while the job still has its document. Only this path is exchanged in the copy, so
        // both renders share all the other settings.
        const QString partial = consumerTarget(dialog.exportJob());
        writeFile(byHand, dialog.exportJob()->xmlString().replace(partial, reference).toUtf8());
        const QStringList args {byHand};
        // The dialog's export finishes first, so the two melt runs do not compete and its file is
        // complete when it is compared.
        QVERIFY(waitForJobs());
        const auto melt = run("melt", args);
        QCOMPARE(melt.exitCode, 0);
        QCOMPARE(ffprobeStream(ours, "video").value("nb_read_frames").toString(),
                 ffprobeStream(reference, "video").value("nb_read_frames").toString());
        // The psnr filter reports its result at info level on the error output, so the quieter
        // level used elsewhere would hide it.
        const auto psnr = run("ffmpeg", {"-v", "info", "-i", ours, "-i", reference, "-lavfi", "psnr", "-f", "null", "-"});
        const QRegularExpressionMatch average = QRegularExpression("average:([0-9.]+|inf)").match(QString(psnr.err));
        QVERIFY2(average.hasMatch(), psnr.err.constData());
        // Identical pictures give "inf". Otherwise an average of 40 dB or more counts as the same
        // picture.
        QVERIFY2(average.captured(1) == "inf" || average.captured(1).toDouble() >= 40.0, psnr.err.right(300).constData());
    }

    void mp3ExportHoldsOneMp3Stream()
    {
        // MP3 with sample rate row 0, 44100 Hz, and bit rate row 1.
        choose(3, 0, 0, 0, 1);
        ExportDialog dialog(timeline());
        dialog.show();
        QVERIFY(child<QWidget>(dialog, "videoArea")->isHidden());
        exportAs(dialog, "sound");
        QVERIFY(dialog.exportJob());
        QVERIFY(waitForJobs());
        const QJsonArray all = streams(dialog.targetPath());
        // The count covers streams of every kind, so a video stream slipped in beside the sound
        // would fail here.
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().toObject().value("codec_name").toString(), QString("mp3"));
    }

    void pendingAnalysisRunsBeforeTheExportAndReachesItsDocument()
    {
        choose(0, 1, 1);
        // A local timeline, so that the filter does not end up on the shared one, where each later
        // export would ask about it.
        MultitrackModel timeline;
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), m_clip.toUtf8().constData());
        clip.set_in_and_out(0, 49);
        Mlt::Filter loudness(Mlt::Controller::singleton().profile(), "loudness");
        // The filter has no results yet, which is what makes the dialog ask whether to analyse
        // first.
        clip.attach(loudness);
        timeline.appendClip(0, clip);
        ExportDialog dialog(timeline.tractor());
        dialog.show();
        // Nothing may start before the order of the two jobs has been looked at.
        JobQueue::singleton().pause();
        QStringList texts;
        exportAs(dialog, "analysed", {QMessageBox::Yes}, &texts);
        // value(0) gives an empty string if no box appeared, so the check fails instead of reading
        // past the list.
        QVERIFY(texts.value(0).startsWith("Qovra found filters that require analysis jobs that have not run."));
        const QList<AbstractJob*> jobs = JobQueue::singleton().jobs();
        // One analysis job and the export. The count is exact because cleanup() emptied the list
        // after the test before.
        QCOMPARE(jobs.size(), 2);
        // The export is queued last, so it starts from a finished analysis.
        QCOMPARE(jobs.last(), dialog.exportJob());
        JobQueue::singleton().resume();
        QVERIFY(waitForJobs());
        QVERIFY2(dialog.exportJob()->exitCode() == 0, qPrintable(dialog.exportJob()->log()));
        QDomDocument document;
        // The document is read again after the run. When the export was queued the analysis had
        // not begun, so results found here were put in later.
        QVERIFY(document.setContent(dialog.exportJob()->xmlString()));
        QString results;
        const QDomNodeList filters = document.elementsByTagName("filter");
        for (int i = 0; i < filters.size(); ++i)
            if (xmlProperty(filters.at(i).toElement(), "mlt_service") == "loudness")
                results = xmlProperty(filters.at(i).toElement(), "results");
        QVERIFY2(results.contains("L:"), qPrintable(results));
        QCOMPARE(ffprobeStream(dialog.targetPath(), "video").value("nb_read_frames").toString(), QString("50"));
    }

    void refusedTargetsQueueNoJob()
    {
        choose(0, 0, 1);
        const int before = JobQueue::singleton().jobs().size();
        // A folder that exists but normally refuses new files. A process with enough rights may be
        // told otherwise, and then the test is skipped.
        settings().setEncodePath("/proc/1");
        if (QFileInfo("/proc/1").isWritable())
            QSKIP("the process folder is writable here");
        {
            ExportDialog dialog(timeline());
            dialog.show();
            QStringList texts;
            // One box, the refusal itself, answered with Ok.
            exportAs(dialog, "nowhere", {QMessageBox::Ok}, &texts);
            QVERIFY(texts.value(0).startsWith("Unable to write file nowhere.mp4"));
            QVERIFY(!dialog.exportJob());
            // Back to the form, not a progress row that never moves.
            QVERIFY(child<QWidget>(dialog, "exportArea")->isVisible());
            QVERIFY(!child<QWidget>(dialog, "exportProgressArea")->isVisible());
            QVERIFY(child<QLineEdit>(dialog, "outputNameLineEdit")->isEnabled());
        }
        // The clip of the timeline itself: replacing it is agreed to, and still refused.
        settings().setEncodePath(QFileInfo(m_clip).path());
        // Kept to prove that the source file has the same bytes after the refusal.
        const QByteArray media = readFile(m_clip);
        ExportDialog dialog(timeline());
        dialog.show();
        QStringList texts;
        // Two boxes in this order: whether to replace the file, then the refusal.
        exportAs(dialog, "clip", {QMessageBox::Yes, QMessageBox::Ok}, &texts);
        QCOMPARE(texts.value(1), QString("You cannot write to a file that is in your project.\n"
                                         "Try again with a different folder or file name."));
        QVERIFY(!dialog.exportJob());
        QCOMPARE(JobQueue::singleton().jobs().size(), before);
        QCOMPARE(readFile(m_clip), media);
        settings().setEncodePath(m_dir.path());
    }

    // A fresh account has no movies folder: the first export makes it, or, when something
    // stands in its way, writes into the home folder.
    void firstExportFindsAFolder_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("missing folder") << false;
        QTest::newRow("a file in its place") << true;
    }
    void firstExportFindsAFolder()
    {
        QFETCH(bool, blocked);
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        // The test makes and afterwards deletes this folder with all it holds, so it runs only
        // where nothing was there before and the path lies inside the home folder.
        if (QFileInfo::exists(movies) || !movies.startsWith(QDir::homePath() + '/'))
            QSKIP("the movies folder is there already or outside the home folder");
        // A plain file at this path keeps a folder of the same name from being made.
        if (blocked)
            writeFile(movies, "not a folder");
        choose(0, 0, 1);
        settings().setEncodePath(movies);
        // Blocked means the home folder, otherwise the movies folder, which the export has to make
        // first.
        const QString expected = blocked ? QDir::homePath() : movies;
        {
            ExportDialog dialog(timeline());
            dialog.show();
            exportAs(dialog, blocked ? "first-home" : "first");
            QVERIFY(dialog.exportJob());
            QCOMPARE(QFileInfo(dialog.targetPath()).absolutePath(), expected);
            QVERIFY(waitForJobs());
            QTRY_VERIFY(child<QWidget>(dialog, "exportDoneArea")->isVisible());
            QVERIFY(QFileInfo(dialog.targetPath()).size() > 0);
            QFile::remove(dialog.targetPath());
        }
        // Clears the path again. The second data row would otherwise find the folder left by the
        // first and be skipped.
        if (blocked)
            QFile::remove(movies);
        else
            QDir(movies).removeRecursively();
        settings().setEncodePath(m_dir.path());
    }

    void cancelRemovesOnlyWhatTheExportWrote()
    {
        // 4K at 60 fps: four seconds become 240 large pictures, slow enough to be cancelled in the
        // middle.
        choose(0, 4, 4);
        const QString target = m_dir.filePath("kept.mp4");
        // Not a video, just bytes that are easy to recognise afterwards.
        writeFile(target, "earlier work");
        // Holds the queue, so that the second cancel below meets a job that has not started.
        JobQueue::singleton().pause();
        {
            // Declining the replacement exports nothing.
            ExportDialog dialog(timeline());
            dialog.show();
            exportAs(dialog, "kept", {QMessageBox::No});
            QVERIFY(!dialog.exportJob());
            QVERIFY(child<QWidget>(dialog, "exportArea")->isVisible());
        }
        {
            // Agreed, but cancelled before the render began: the old file stays.
            ExportDialog dialog(timeline());
            dialog.show();
            exportAs(dialog, "kept", {QMessageBox::Yes});
            QVERIFY(dialog.exportJob());
            child<QPushButton>(dialog, "cancelButton")->click();
            // Cancelling also makes the dialog forget the job, even though it never ran.
            QVERIFY(!dialog.exportJob());
        }
        QCOMPARE(readFile(target), QByteArray("earlier work"));
        JobQueue::singleton().resume();

        ExportDialog dialog(timeline());
        dialog.show();
        exportAs(dialog, "partial");
        // Turns null when the job is deleted, which is how the test sees that the cancel went
        // through.
        QPointer<MeltJob> job = dialog.exportJob();
        QVERIFY(job);
        // Read before the cancel, because the name is gone together with the job.
        const QString partial = consumerTarget(job);
        QVERIFY(partial != dialog.targetPath());
        // Once the file is there melt is writing, so the cancel below interrupts a real render.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(partial), 30000);
        QVERIFY(!QFileInfo::exists(dialog.targetPath()));
        child<QPushButton>(dialog, "cancelButton")->click();
        // The job goes only after its process has ended and events were handled, so this waits.
        QTRY_VERIFY(!job);
        QVERIFY(!QFileInfo::exists(partial));
        QVERIFY(!QFileInfo::exists(dialog.targetPath()));
        QVERIFY(child<QWidget>(dialog, "exportArea")->isVisible());
    }

    // Yes to replacing a file: it stays as it was until the new one is complete, whether
    // the export is cancelled while it runs or the disk fills up under it.
    void replacedFileStaysUntilTheNewOneIsComplete_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("cancelled while it renders") << "cancel";
        QTest::newRow("full disk") << "full";
        QTest::newRow("complete") << "complete";
    }

    void replacedFileStaysUntilTheNewOneIsComplete()
    {
        QFETCH(QString, end);
        // The complete case uses 720P at 25 fps to finish soon. The other two use 4K at 60 fps,
        // which leaves time to cancel and makes the first pictures too large for the limit.
        choose(0, end == "complete" ? 1 : 4, end == "complete" ? 1 : 4);
        const QString target = m_dir.filePath("exists.mp4");
        writeFile(target, "earlier work");
        ExportDialog dialog(timeline());
        dialog.show();
        QStringList texts;
        {
            // melt writes no more than 256 KiB, less than the first pictures take, as on
            // a nearly full disk; the limit is the child's, taken over when it starts.
            rlimit before {};
            ::getrlimit(RLIMIT_FSIZE, &before);
            rlimit small = before;
            // Lowers the soft limit alone. The hard limit stays, so the process may raise its own
            // limit again without special rights.
            small.rlim_cur = 256 * 1024;
            // Restores the limit at the end of this block, when the child has already started with
            // the small one. Left in place, it would also bind this process and its later
            // children.
            auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &before); });
            if (end == "full") {
                // The signal for passing the limit ends a process by default. Ignored, which a
                // child keeps across its start, it lets the write fail with an error that melt can
                // report.
                std::signal(SIGXFSZ, SIG_IGN);
                QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            exportAs(dialog, "exists", {QMessageBox::Yes}, &texts);
        }
        QCOMPARE(texts.value(0), QString("exists.mp4 already exists.\nDo you want to replace it?"));
        QPointer<MeltJob> job = dialog.exportJob();
        QVERIFY(job);
        const QString partial = consumerTarget(job);
        if (end == "cancel") {
            // As above, waits for the partial file so that the cancel hits a running render.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(partial), 30000);
            child<QPushButton>(dialog, "cancelButton")->click();
            QTRY_VERIFY(!job);
        } else {
            // A large picture under a loaded machine renders slowly.
            QVERIFY(waitForJobs(300000));
        }
        // Holds in all three cases: the partial file was either removed or has become the target.
        QVERIFY(!QFileInfo::exists(partial));
        if (end == "complete") {
            QTRY_VERIFY(child<QWidget>(dialog, "exportDoneArea")->isVisible());
            // The old bytes are gone and the target is the full video, 4 seconds at 25 fps.
            QCOMPARE(ffprobeStream(target, "video").value("nb_read_frames").toString(), QString("100"));
            return;
        }
        // In the other two cases the old file has not lost a byte.
        QCOMPARE(readFile(target), QByteArray("earlier work"));
        QVERIFY(!child<QWidget>(dialog, "exportDoneArea")->isVisible());
        if (end == "full") {
            QTRY_COMPARE(child<QLabel>(dialog, "progressLabel")->text(), QString("Export failed!"));
            // The write was refused for the file's size; melt then waits for good.
            const QString refused = QString::fromLocal8Bit(strerror(EFBIG));
            // The job is tested first, also in the message, because the QPointer may be null by
            // now.
            QVERIFY2(job && job->log().contains("Failed: " + refused), job ? qPrintable(job->log().right(2000)) : "");
        }
    }

    void failedExportRemovesItsPartialFile()
    {
        choose(0, 1, 1);
        // After choose(), which switches hardware encoding off.
        settings().setEncodeUseHardware(true);
        // An encoder that cannot open here makes melt fail.
        settings().setEncodeHardware({"h264_nvenc"});
        ExportDialog dialog(timeline());
        dialog.show();
        exportAs(dialog, "failing");
        QVERIFY(dialog.exportJob());
        QVERIFY(waitForJobs());
        // The label follows the job's end through the event loop, so it is waited for.
        QTRY_COMPARE(child<QLabel>(dialog, "progressLabel")->text(), QString("Export failed!"));
        // Nothing may appear under the final name after a failed render.
        QVERIFY(!QFileInfo::exists(dialog.targetPath()));
        settings().setEncodeHardware({});
    }

    void probeWithoutDevicesFindsNothingAndKeepsTheList()
    {
        // An entry from an earlier search, to see whether a search without a result wipes it.
        settings().setEncodeHardware({"h264_earlier"});
        ExportDialog dialog(timeline());
        QStringList messages;
        // Collects the messages sent while searching; the last one is the outcome the user reads.
        connect(&dialog, &ExportDialog::statusMessage, [&](const QString& text) { messages << text; });
        QVERIFY(!dialog.detectHardwareEncoders());
        QCOMPARE(messages.last(), QString("Nothing found"));
        // Finding nothing does not overwrite the stored list.
        QCOMPARE(settings().encodeHardware(), QStringList {"h264_earlier"});
        settings().setEncodeHardware({});
    }
};

// Makes a QApplication, which the widgets of these tests need, and not just a core application.
QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
