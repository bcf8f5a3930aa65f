/*
 * Puts generated clips on the timeline or opens them as the source, triggers one of the panel's
 * actions, and checks the queued jobs, the file they wrote and what the timeline or source then
 * points to. An action opens its dialogs modally, so scripted answers are installed first;
 * jobsAddedBy() then wraps the trigger and returns just the new jobs, and waitForJobs() comes
 * before a job's status or output is read. The main window, the MLT controller and the job queue
 * are shared between tests, which is why a test that needs a clip rebuilds the timeline or reopens
 * its source.
 */
#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>
#include <memory>

#include "commands/playlistcommands.h"
#include "dialogs/textviewerdialog.h"
#include "dialogs/transcodedialog.h"
#include "jobs/abstractjob.h"
#include "jobs/ffmpegjob.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"
#include "widgets/avformatproducerwidget.h"
#include "widgets/frameratewidget.h"

using TestSupport::mlt;
using TestSupport::window;

// The media panel's jobs on real files: conversion to each edit-friendly format,
// sub-clips of timeline clips, reversal and its restore, the integrity check,
// sub-clip extraction, the ffprobe report and the quality measure, each run by
// the real ffmpeg, ffprobe and melt through the job queue.
namespace {

JobQueue& queue()
{
    return JobQueue::singleton();
}

// Returns bare values, one per line: nw=1 drops the section wrappers and nk=1 the keys, so asking
// for the codec names of a file with two streams gives "h264\nac3". The last newline is trimmed so
// that results compare directly with literals.
QString probe(const QString& file, const QStringList& args)
{
    QStringList all {"-v", "error"};
    all << args << "-of" << "default=nw=1:nk=1" << file;
    return QString::fromUtf8(TestSupport::run("ffprobe", all).out).trimmed();
}

// Decodes the first video stream and counts the frames that come out instead of taking a number
// from the container's header. Output that is not a number becomes 0.
int frameCount(const QString& file)
{
    return probe(file, {"-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames"}).toInt();
}

// The video frames' hashes, in order.
QStringList frameHashes(const QString& file)
{
    // framemd5 prints header lines starting with # and then one comma-separated line per frame,
    // with the hash as its last field. The forced pixel format gives both files of a comparison
    // the same sample layout before hashing.
    const auto r = TestSupport::run("ffmpeg", {"-v", "error", "-i", file, "-map", "0:v", "-pix_fmt", "yuv422p",
                                               "-f", "framemd5", "-"});
    QStringList hashes;
    for (const QByteArray& line : r.out.split('\n')) {
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return hashes;
}

// Chooses the format in the conversion dialog and accepts; picks the path in a file dialog.
std::function<void(QDialog*)> answers(int format, const QString& path, bool subclip = false, QString* proposal = nullptr)
{
    // Captures by value, so the callback keeps its own format and path after this call returns.
    // Only the pointer of proposal is copied: the string behind it must live as long as the
    // callback is in use.
    return [=](QDialog* dialog) {
        if (auto* convert = qobject_cast<TranscodeDialog*>(dialog)) {
            convert->findChild<QSlider*>("horizontalSlider")->setValue(format);
            convert->setSubclipChecked(subclip);
            convert->accept();
        } else if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // Read before selectFile() below replaces the name the panel suggested.
            if (proposal)
                *proposal = files->selectedFiles().value(0);
            files->selectFile(path);
            if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(path);
            // QFileDialog declares accept() as protected, so it is reached by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        } else {
            dialog->reject();
        }
    };
}

// A job's position in jobs() doubles as its row in the queue's model, whose status text decides
// the answer. A job that is not in the queue gives row -1 and counts as not failed.
bool failed(AbstractJob* job)
{
    const int row = queue().jobs().indexOf(job);
    return row >= 0 && queue().item(row, JobQueue::StatusColumn)->text().startsWith("failed");
}

// The caller owns the returned playlist. track() hands out a new wrapper as well, which the
// unique_ptr frees once the playlist holds its own reference to the service. The timeline must
// have at least one track.
Mlt::Playlist* timelineTrack()
{
    Mlt::Tractor* tractor = window().multitrackModel()->tractor();
    return new Mlt::Playlist(*std::unique_ptr<Mlt::Producer>(tractor->track(window().multitrackModel()->trackList()[0].mlt_index)));
}

} // namespace

// The two source clips are made once and shared, so a test that damages a file works on a copy.
// Spaces, quotes and umlauts in several names exercise the passing of paths to the external
// programs.
class TestMediaFileJobs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("mediajobs-XXXXXX")};
    QString m_clip;  // 2 s 320x240 with a mono tone, every frame a key frame
    QString m_exact; // 1 s lossless 4:2:2, frames decode to the same hashes anywhere

    // A panel holding the clip as the timeline's clip 0 of track 0 with the given range.
    std::unique_ptr<AvformatProducerWidget> timelinePanel(int filterIn, int filterOut)
    {
        std::unique_ptr<Mlt::Playlist> track(timelineTrack());
        // clip_info() returns a new object that the caller has to free. Without a clip there is no
        // usable producer, and the null result makes the test's QVERIFY fail.
        QScopedPointer<Mlt::ClipInfo> info(track->clip_info(0));
        if (!info || !info->producer)
            return nullptr;
        info->producer->set("_kadrion:multitrack-item", "0:0");
        info->producer->set("_kadrion:filter_in", filterIn);
        info->producer->set("_kadrion:filter_out", filterOut);
        auto panel = std::make_unique<AvformatProducerWidget>();
        panel->setProducer(info->producer);
        // The label may be filled after setProducer() has returned, so text in it serves as the
        // ready signal, awaited for up to 10 seconds.
        auto* name = panel->findChild<QLineEdit*>("filenameLabel");
        if (!QTest::qWaitFor([&] { return !name->text().isEmpty(); }, 10000))
            return nullptr;
        return panel;
    }

    void newTimeline(const QString& clip, int in = 0, int out = -1)
    {
        // Emptying the model first makes the appended clip number 0 of its track, the one the
        // panel and resource helpers look up.
        window().multitrackModel()->close();
        Mlt::Producer producer(mlt().profile(), clip.toUtf8().constData());
        std::unique_ptr<Mlt::Producer> prepared(mlt().setupNewProducer(&producer));
        prepared->set_in_and_out(in, out);
        window().multitrackModel()->appendClip(0, *prepared, false);
        // The timeline selects the appended clip, queued: here, not during a later open.
        QCoreApplication::processEvents();
    }

    // Looks the clip up anew on each call, so it sees a replacement made by a finished job. The
    // timeline must hold a clip.
    QString timelineResource(int* in = nullptr)
    {
        std::unique_ptr<Mlt::Playlist> track(timelineTrack());
        QScopedPointer<Mlt::ClipInfo> info(track->clip_info(0));
        if (in)
            *in = info->frame_in;
        return QString::fromUtf8(info->producer->get("resource"));
    }

    // Opens the file as the current source; its panel once filled.
    AvformatProducerWidget* openInWindow(const QString& path)
    {
        // A timeline edit of the previous step selects its clip, queued; it lands before this open.
        QTest::qWait(50);
        mlt().stop();
        window().open(path, nullptr, false);
        // Looked up again at each poll, because opening a file can put another widget into the
        // source area and an earlier pointer would be stale.
        AvformatProducerWidget* panel = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                panel = qobject_cast<AvformatProducerWidget*>(window().sourceArea()->widget());
                auto* name = panel ? panel->findChild<QLineEdit*>("filenameLabel") : nullptr;
                return name && !name->text().isEmpty();
            },
            10000);
        return panel;
    }

    // The jobs a call added to the queue.
    QList<AbstractJob*> jobsAddedBy(const std::function<void()>& action)
    {
        // New jobs go to the end of the list, so those from the old size onwards are the action's
        // own, and jobs left by earlier tests stay out of the count.
        const int before = queue().jobs().size();
        action();
        return queue().jobs().mid(before);
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        // Both settings are fixed here because the tests count jobs and compare resource paths,
        // which proxies could change, and because the conversion dialog has to appear to be
        // answered.
        KadrionSettings::singleton().setProxyEnabled(false);
        KadrionSettings::singleton().setShowConvertClipDialog(true);
        m_clip = TestSupport::makeMedia(m_dir.filePath("media/my clip 'ä' x.mp4"),
                                        {"testsrc2=size=320x240:rate=25:duration=2", "sine=duration=2"},
                                        {"-c:v", "libx264", "-preset", "ultrafast", "-g", "1", "-pix_fmt", "yuv420p",
                                         "-c:a", "aac", "-shortest"});
        m_exact = TestSupport::makeMedia(m_dir.filePath("media/exact.mkv"), {"testsrc2=size=64x48:rate=25:duration=1"},
                                         {"-c:v", "utvideo", "-pix_fmt", "yuv422p"});
        QVERIFY(QFileInfo::exists(m_clip) && QFileInfo::exists(m_exact));
        // Every test's outputs go here, whichever tests run.
        QVERIFY(QDir().mkpath(m_dir.filePath("out")));
        QCOMPARE(frameCount(m_clip), 50);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        queue().cleanup();
        mlt().stop();
        mlt().close();
    }

    void dialogDefaultsAndAdvancedSection()
    {
        // The setting outlives the dialog, so it gets a known value here and is set to false again
        // at the end.
        KadrionSettings::singleton().setConvertAdvanced(false);
        TranscodeDialog dialog("Why", true);
        QCOMPARE(dialog.windowTitle(), QString("Convert to Edit-friendly..."));
        QCOMPARE(dialog.findChild<QLabel*>("formatLabel")->text(), QString("Lossy: I-frame–only H.264/AC-3 MP4"));
        QCOMPARE(dialog.format(), 0);
        dialog.findChild<QSlider*>("horizontalSlider")->setValue(1);
        QCOMPARE(dialog.findChild<QLabel*>("formatLabel")->text(), QString("Intermediate: DNxHR/ALAC MOV"));
        QCOMPARE(TranscodeDialog("", false).findChild<QSlider*>("horizontalSlider")->value(), 0);
        // A child of a hidden window reports isVisible() as false in any case, so the visibility
        // checks mean something only after show().
        dialog.show();
        auto* advanced = dialog.findChild<QWidget*>("advancedWidget");
        QVERIFY(!advanced->isVisible());
        QVERIFY(!dialog.findChild<QCheckBox*>("checkBox")->isVisible());
        QVERIFY(!dialog.findChild<QWidget*>("fpsWidget")->isEnabled());
        QCOMPARE(dialog.frameRateConversion(), QString("dup"));

        QPushButton* button = nullptr;
        for (auto* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "Advanced")
                button = b;
        QVERIFY(button);
        button->click();
        QVERIFY(advanced->isVisible());
        // Unfolding the section leaves the setting false; it takes the check box clicked next to
        // store true.
        QCOMPARE(KadrionSettings::singleton().convertAdvanced(), false);
        dialog.findChild<QCheckBox*>("advancedCheckBox")->click();
        QCOMPARE(KadrionSettings::singleton().convertAdvanced(), true);
        dialog.findChild<QCheckBox*>("fpsCheckBox")->click();
        QVERIFY(dialog.findChild<QWidget*>("fpsWidget")->isEnabled());
        TestSupport::screenshot(&dialog, "transcodedialog");
        QVERIFY(!dialog.isCheckBoxChecked());
        KadrionSettings::singleton().setConvertAdvanced(false);
    }

    void frameRateEntryOffersTheExactNtscRate()
    {
        FrameRateWidget widget;
        QSignalSpy changed(&widget, &FrameRateWidget::fpsChanged);
        auto* spinner = widget.findChild<QDoubleSpinBox*>();
        widget.findChild<QComboBox*>()->setCurrentText("59.940060");
        QCOMPARE(widget.fps(), 59.94006);
        QCOMPARE(changed.count(), 0);
        // setValue() does not emit editingFinished(), so the end of typing is signalled by hand.
        // 29.97 is close to 30000/1001 = 29.97002997, which brings up the question; answering Yes
        // puts the exact rate in its place.
        spinner->setValue(29.97);
        TestSupport::ModalAnswers yes({QMessageBox::Yes});
        emit spinner->editingFinished();
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY(yes.texts.first().contains("29.970030 = 30000/1001"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QString::number(widget.fps(), 'f', 6), QString("29.970030"));
        emit spinner->editingFinished();
        QCOMPARE(changed.count(), 1);
    }

    // The format is the slider's position. Codecs stand in stream order, video before audio,
    // separated by the newline probe() leaves between values.
    void convertsToEachFormatAndReplacesEveryUse_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("codecs");
        QTest::newRow("lossy") << 0 << "mp4" << "h264\nac3";
        QTest::newRow("intermediate") << 1 << "mov" << "dnxhd\nalac";
        QTest::newRow("lossless") << 2 << "mkv" << "utvideo\npcm_f32le";
    }

    void convertsToEachFormatAndReplacesEveryUse()
    {
        QFETCH(int, format);
        QFETCH(QString, suffix);
        QFETCH(QString, codecs);
        // The same file sits on the timeline and in the source panel, so one conversion has two
        // uses to replace.
        newTimeline(m_clip);
        AvformatProducerWidget* panel = openInWindow(m_clip);
        QVERIFY(panel);
        const QString hash = Util::getHash(*panel->producer());
        const int binRows = window().playlistModel()->rowCount();
        const QString output = m_dir.filePath(QString("out/converted %1 ü.%2").arg(format).arg(suffix));

        QString proposal;
        TestSupport::ModalAnswers modal({}, answers(format, output, false, &proposal));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel, "on_actionFFmpegConvert_triggered"); });
        QCOMPARE(modal.unexpected, 0);
        QCOMPARE(jobs.size(), 1);
        QVERIFY2(proposal.endsWith("my clip 'ä' x - Converted." + suffix), qPrintable(proposal));
        QCOMPARE(jobs.first()->label(), "Convert " + QFileInfo(output).fileName());
        QVERIFY(TestSupport::waitForJobs());
        QVERIFY2(!failed(jobs.first()), qPrintable(jobs.first()->log()));

        QCOMPARE(probe(output, {"-show_entries", "stream=codec_name"}), codecs);
        QCOMPARE(frameCount(output), 50);
        // This format's label promises I-frames alone. ffprobe prints 1 or 0 for each frame, so 50
        // key frames reduce to a set holding just "1".
        if (format == 0) {
            const QString keys = probe(output, {"-select_streams", "v:0", "-show_entries", "frame=key_frame"});
            const QStringList flags = keys.split('\n');
            QCOMPARE(QSet<QString>(flags.begin(), flags.end()), QSet<QString>({"1"}));
        }
        QCOMPARE(timelineResource(), output);
        QCOMPARE(window().playlistModel()->rowCount(), binRows + 1);
        // Replacing the timeline clip moves the player to the timeline; the source is kept aside.
        Mlt::Producer* source = mlt().isMultitrack() ? mlt().savedProducer() : mlt().producer();
        QVERIFY(source);
        QCOMPARE(QString::fromUtf8(source->get("resource")), output);
        QVERIFY(!hash.isEmpty());
    }

    void sourceReplacedWhileTheDialogIsOpenQueuesNothing()
    {
        AvformatProducerWidget* panel = openInWindow(m_clip);
        QVERIFY(panel);
        QPointer<AvformatProducerWidget> alive(panel);
        // Runs inside the dialog's modal loop and puts another file into the source area, so the
        // action's handler resumes after its own panel is gone. It has to notice that and queue
        // nothing.
        TestSupport::ModalAnswers modal({}, [&](QDialog*) { window().open(m_exact, nullptr, false); });
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel, "on_actionFFmpegConvert_triggered"); });
        QCOMPARE(jobs.size(), 0);
        QVERIFY(!alive);
        QCOMPARE(modal.otherDialogs, 1);
    }

    // At 25 frames a second the range 1000 to 1100 runs from 40 s to 44.04 s, as the last frame
    // counts in full: 1101 / 25. Fifteen seconds are added on both sides, giving 25 s and 59.04 s,
    // or frames 625 to 1476, which fits into the 60 s clip.
    void timelineSubClipStartsFifteenSecondsEarly()
    {
        const QString longClip = TestSupport::makeMedia(m_dir.filePath("media/long.mp4"),
                                                        {"testsrc2=size=64x48:rate=25:duration=60"},
                                                        {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25"});
        newTimeline(longClip, 1000, 1100);
        auto panel = timelinePanel(1000, 1100);
        QVERIFY(panel);
        const QString output = m_dir.filePath("out/sub.mkv");
        QString proposal;
        TestSupport::ModalAnswers modal({}, answers(2, output, true, &proposal));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel.get(), "on_actionFFmpegConvert_triggered"); });
        QCOMPARE(jobs.size(), 1);
        QVERIFY2(proposal.endsWith("long - Sub-clip 1.mkv"), qPrintable(proposal));
        const QStringList args = static_cast<FfmpegJob*>(jobs.first())->args();
        QCOMPARE(args.mid(args.indexOf("-ss"), 4), QStringList({"-ss", "00:00:25.000", "-to", "00:00:59.040"}));
        QVERIFY(TestSupport::waitForJobs());
        QVERIFY2(!failed(jobs.first()), qPrintable(jobs.first()->log()));
        int in = -1;
        QCOMPARE(timelineResource(&in), output);
        // The old in point 1000 lies 375 frames after the new file's start at 625, so the timeline
        // keeps showing the same picture. The file holds 1476 - 625 = 851 frames.
        QCOMPARE(in, 375);
        QCOMPARE(frameCount(output), 1476 - 625);
    }

    void subClipOfAVanishedTimelineClipQueuesNothing()
    {
        newTimeline(m_clip);
        auto panel = timelinePanel(5, 20);
        QVERIFY(panel);
        // The timeline holds a single clip and 7:0 does not name it, as if the clip had gone while
        // its panel stayed open. The scripted answers alone would let the conversion through.
        panel->producer()->set("_kadrion:multitrack-item", "7:0");
        TestSupport::ModalAnswers modal({}, answers(0, m_dir.filePath("out/none.mp4"), true));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel.get(), "on_actionFFmpegConvert_triggered"); });
        QCOMPARE(jobs.size(), 0);
        QVERIFY(!QFile::exists(m_dir.filePath("out/none.mp4")));
    }

    // Needs both the lossless clip and the lossless format, since any loss would change the
    // hashes. Frame 0 of the output must be frame 24 of the source, so flipping the output's list
    // has to give the source's list.
    void reverseIsFrameExactAndReverseAgainRestores()
    {
        newTimeline(m_exact);
        auto panel = timelinePanel(0, 24);
        QVERIFY(panel);
        mlt().setProjectFolder(QString());
        const QString output = m_dir.filePath("out/exact reversed.mkv");
        TestSupport::ModalAnswers modal({}, answers(2, output));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel.get(), "on_reverseButton_clicked"); });
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(1)->label(), QString("Reverse exact.mkv"));
        QVERIFY(TestSupport::waitForJobs());
        for (AbstractJob* job : jobs)
            QVERIFY2(!failed(job), qPrintable(job->log()));

        const QStringList source = frameHashes(m_exact);
        QStringList reversed = frameHashes(output);
        QCOMPARE(source.size(), 25);
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(reversed, source);
        int in = -1;
        QCOMPARE(timelineResource(&in), output);
        QCOMPARE(in, 0);
        const QStringList leftovers = QDir(m_dir.filePath("out")).entryList({"exact reversed - *"});
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(',')));

        // A new panel is needed because the timeline clip now plays the reversed file. Going back
        // to the original takes neither a dialog nor a job.
        auto again = timelinePanel(0, 24);
        QVERIFY(again);
        TestSupport::ModalAnswers none({});
        const auto restoreJobs = jobsAddedBy([&] { again->reverse(); });
        QCOMPARE(restoreJobs.size(), 0);
        QCOMPARE(none.unexpected, 0);
        QCOMPARE(timelineResource(), m_exact);
    }

    void cancelledOrFailedReverseLeavesNoMarker()
    {
        newTimeline(m_exact);
        auto panel = timelinePanel(0, 24);
        QVERIFY(panel);
        {
            // Accepts the format and then turns down the file dialog, so the cancel comes after a
            // choice was made. The enclosing block ends these answers before the next ones are
            // installed.
            TestSupport::ModalAnswers cancel({}, [](QDialog* d) {
                if (qobject_cast<TranscodeDialog*>(d))
                    d->accept();
                else
                    d->reject();
            });
            QCOMPARE(jobsAddedBy([&] { panel->reverse(); }).size(), 0);
        }
        // The property names the original of a reversed clip; a value left here would pass the
        // untouched clip off as reversed.
        QVERIFY(!panel->producer()->property_exists("kadrion:resource"));

        // An output folder that vanishes makes the render fail.
        const QString folder = m_dir.filePath("gone");
        QDir().mkpath(folder);
        TestSupport::ModalAnswers modal({}, answers(2, folder + "/r.mkv"));
        const auto jobs = jobsAddedBy([&] { panel->reverse(); });
        QCOMPARE(jobs.size(), 2);
        // The marker is set as soon as the jobs are queued, not when they succeed, so a failure
        // has to take it away again.
        QCOMPARE(QString::fromUtf8(panel->producer()->get("kadrion:resource")), m_exact);
        QDir(folder).removeRecursively();
        QVERIFY(TestSupport::waitForJobs());
        QVERIFY(failed(jobs.at(1)));
        QVERIFY(!panel->producer()->property_exists("kadrion:resource"));
    }

    void convertingAProxiedClipKeepsItsOriginal()
    {
        newTimeline(m_clip);
        auto panel = timelinePanel(0, 49);
        QVERIFY(panel);
        // These two properties make the clip count as a proxy of m_clip without a proxy file being
        // made.
        panel->producer()->set("kadrion:proxy", 1);
        panel->producer()->set("kadrion:resource", m_clip.toUtf8().constData());
        TestSupport::ModalAnswers modal({}, answers(0, m_dir.filePath("out/proxied.mp4")));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel.get(), "on_actionFFmpegConvert_triggered"); });
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(QString::fromUtf8(panel->producer()->get("kadrion:resource")), m_clip);
        QVERIFY(TestSupport::waitForJobs());
    }

    void integrityCheckFailsOnATruncatedFile_data()
    {
        QTest::addColumn<bool>("truncate");
        QTest::newRow("good") << false;
        QTest::newRow("truncated") << true;
    }

    void integrityCheckFailsOnATruncatedFile()
    {
        QFETCH(bool, truncate);
        const QString path = m_dir.filePath(truncate ? "media/cut \"short\" ü.mp4" : "media/whole.mp4");
        QFile::copy(m_clip, path);
        AvformatProducerWidget* panel = openInWindow(path);
        QVERIFY(panel);
        // Cut only after the panel has opened it, since a file without its index could not be
        // opened. An MP4 written by ffmpeg has the moov atom behind the media data by default, so
        // dropping the second half removes it.
        if (truncate) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 2));
        }
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel, "on_actionFFmpegIntegrityCheck_triggered"); });
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first()->label(), "Check " + QFileInfo(path).fileName());
        QVERIFY(TestSupport::waitForJobs());
        QCOMPARE(failed(jobs.first()), truncate);
        if (truncate)
            QVERIFY2(jobs.first()->log().contains("moov atom not found"), qPrintable(jobs.first()->log().right(300)));
    }

    void extractSubClipCopiesTheRange()
    {
        AvformatProducerWidget* panel = openInWindow(m_clip);
        QVERIFY(panel);
        // Both ends count: 34 - 10 + 1 = 25 frames. A stream copy can start cleanly only at a key
        // frame, and the count comes out exact because each frame of this clip is one.
        panel->producer()->set_in_and_out(10, 34);
        const QString output = m_dir.filePath("out/part ü.mp4");
        QString proposal;
        TestSupport::ModalAnswers modal({}, answers(0, output, false, &proposal));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel, "on_actionExtractSubclip_triggered"); });
        QCOMPARE(jobs.size(), 1);
        QVERIFY2(proposal.endsWith("my clip 'ä' x - Sub-clip.mp4"), qPrintable(proposal));
        QVERIFY(static_cast<FfmpegJob*>(jobs.first())->args().contains("copy"));
        QVERIFY(TestSupport::waitForJobs());
        QVERIFY2(!failed(jobs.first()), qPrintable(jobs.first()->log()));
        QCOMPARE(frameCount(output), 25);
    }

    void moreInformationShowsTheReportWithoutAJobRow()
    {
        AvformatProducerWidget* panel = openInWindow(m_clip);
        QVERIFY(panel);
        const int rows = queue().rowCount();
        QString text;
        QString title;
        TestSupport::ModalAnswers modal({}, [&](QDialog* dialog) {
            if (auto* viewer = qobject_cast<TextViewerDialog*>(dialog)) {
                text = viewer->text();
                title = viewer->windowTitle();
            }
            dialog->reject();
        });
        // Returns before ffprobe is done; the report's dialog turns up later, while the macro
        // below runs the event loop for up to 20 seconds.
        QMetaObject::invokeMethod(panel, "on_actionFFmpegInfo_triggered");
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 20000);
        QCOMPARE(title, QString("More Information"));
        QVERIFY(text.contains("[streams.stream.0]"));
        QVERIFY(text.contains("codec_name=h264"));
        QCOMPARE(queue().rowCount(), rows);
    }

    void qualityMeasureFailsCleanlyWithoutTheLibrary()
    {
        // A width one pixel short of 3840 still selects the 4K model when the height is 2160, so
        // both sides need not reach full size.
        QCOMPARE(QFileInfo(AvformatProducerWidget::vmafModel(3839, 2160)).fileName(), QString("vmaf_4k_v0.6.1.json"));
        QCOMPARE(QFileInfo(AvformatProducerWidget::vmafModel(1920, 1080)).fileName(), QString("vmaf_v0.6.1.json"));
        AvformatProducerWidget* panel = openInWindow(m_clip);
        QVERIFY(panel);
        TestSupport::ModalAnswers modal({}, answers(0, m_clip));
        const auto jobs = jobsAddedBy([&] { QMetaObject::invokeMethod(panel, "on_actionFFmpegVideoQuality_triggered"); });
        QCOMPARE(jobs.size(), 1);
        QVERIFY(TestSupport::waitForJobs());
        // Holds with an ffmpeg built without libvmaf: the job is queued all the same, fails when
        // it runs, and its log names the library.
        QVERIFY(failed(jobs.first()));
        QVERIFY2(jobs.first()->log().contains("libvmaf"), qPrintable(jobs.first()->log()));
    }
};

// The class is declared in a source file, so its moc output has to be included below for the test
// slots to be found.
QTEST_MAIN(TestMediaFileJobs)
#include "tst_mediafilejobs.moc"
