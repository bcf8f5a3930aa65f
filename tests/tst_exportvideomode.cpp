/*
 * Drives the export dock with stock presets and checks each outcome, either a refusal message or a
 * finished file probed with ffprobe. Each data row sets a project mode, builds a short timeline
 * from a generated clip, picks a preset in the dock's tree and clicks the export button. The rows
 * share the application singletons, the settings and one temporary directory, so cleanup empties
 * the job queue between them. The helpers above the class find a preset by its key and count the
 * queued encodes.
 */
#include <QtTest>
#include <QComboBox>
#include <QDomDocument>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <Mlt.h>
#include <memory>

#include "docks/encodedock.h"
#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// Has to be the role under which the dock's preset model returns the key; with another one
// presetRow finds nothing and every row stops at its validity check.
const int kPresetRole = Qt::UserRole + 1;

// Searches depth first, testing a row before its children, and looks at column 0 only. The first
// match wins, and an invalid index means the key is nowhere below the parent. The index belongs to
// the model passed in, so pass the view's own model if the result goes back to that view.
QModelIndex presetRow(QAbstractItemModel* model, const QString& key, const QModelIndex& parent = {})
{
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex row = model->index(i, 0, parent);
        if (row.data(kPresetRole).toString() == key)
            return row;
        const QModelIndex inner = presetRow(model, key, row);
        if (inner.isValid())
            return inner;
    }
    return {};
}

int queuedExports()
{
    int count = 0;
    // The cast gives null for other kinds of job, so only encodes count, whatever state they are
    // in.
    for (AbstractJob* job : JobQueue::singleton().jobs())
        count += qobject_cast<EncodeJob*>(job) ? 1 : 0;
    return count;
}

} // namespace

// A stock preset made for one video mode, exported from a project of another: the
// Export button says which mode and why ffmpeg refuses it, and queues nothing.
class TestExportVideoMode : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("exportvideomode-XXXXXX")};

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        MainWindow::singleton();
        KadrionSettings::singleton().setEncodeFreeSpaceCheck(false);
        KadrionSettings::singleton().setEncodePath(m_dir.path());
        KadrionSettings::singleton().setPlayerGPU(false);
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().close();
    }

    void cleanup()
    {
        // A paused queue could keep the wait below from ending.
        JobQueue::singleton().resume();
        QVERIFY(waitForJobs());
        // Later rows move up after a removal, so row 0 is taken until none is left. The next data
        // row relies on this, as it compares the queue with exact counts of 0 or 1.
        while (JobQueue::singleton().rowCount() > 0)
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
    }

    // A refused row fills shownMode and reason and leaves codec and size empty; an accepted row
    // does the opposite. The row's name also becomes the output file name, so it must not contain
    // a slash.
    void presetFitsTheProjectsVideoModeOrIsRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("suffix");
        // Empty when the export is queued.
        QTest::addColumn<QString>("shownMode");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("size");
        // The DV muxer takes stereo sound only.
        QTest::newRow("DV PAL, mono sound") << "atsc_1080p_25" << 1 << "dv_pal/DV" << "dv"
                                            << "720×576, 25 fps, interlaced; sound 1 ch, 48000 Hz"
                                            << "exactly two streams" << "" << "";
        // Its buffer holds less than one frame at this rate.
        QTest::newRow("D10 PAL from 1080p") << "atsc_1080p_25" << 2 << "dv_pal/D10" << "mxf"
                                            << "720×576, 25 fps, interlaced; sound 2 ch, 48000 Hz"
                                            << "VBV buffer too small" << "" << "";
        // Header and encoder accept it; the muxer refuses the first frame, one byte over its unit.
        QTest::newRow("D10 NTSC from 1080p") << "atsc_1080p_25" << 2 << "dv_ntsc/D10" << "mxf"
                                             << "720×480, 29.97 fps, interlaced; sound 2 ch, 48000 Hz"
                                             << "frame size does not match index unit size" << "" << "";
        QTest::newRow("DNxHD 720p 50 from 1080p") << "atsc_1080p_25" << 2 << "atsc_720p_50/DNxHD" << "mov"
                                                  << "1280×720, 50 fps; sound 2 ch, 48000 Hz"
                                                  << "incompatible with DNxHD" << "" << "";
        QTest::newRow("DV PAL, stereo") << "dv_pal" << 2 << "dv_pal/DV" << "dv" << "" << "" << "dvvideo" << "720x576";
        QTest::newRow("DV NTSC, stereo") << "dv_ntsc" << 2 << "dv_ntsc/DV" << "dv" << "" << "" << "dvvideo"
                                         << "720x480";
        // This key names no video mode, and the size expected is the project's 1920x1080, not the
        // 320x240 of the source clip.
        QTest::newRow("H.264 from 1080p") << "atsc_1080p_25" << 2 << "x264-medium" << "mp4" << "" << ""
                                          << "h264" << "1920x1080";
    }

    void presetFitsTheProjectsVideoModeOrIsRefused()
    {
        QFETCH(QString, mode);
        QFETCH(int, channels);
        QFETCH(QString, preset);
        QFETCH(QString, suffix);
        QFETCH(QString, shownMode);
        QFETCH(QString, reason);
        QFETCH(QString, codec);
        QFETCH(QString, size);
        // Comes first because the producer below is built on the controller's current profile.
        mlt().setProfile(mode);
        const QString clip = makeVideo(m_dir.filePath(mode + ".mp4"), 2.0, "320x240", "25");
        QVERIFY(!clip.isEmpty());
        MultitrackModel timeline;
        Mlt::Producer producer(mlt().profile(), clip.toUtf8().constData());
        QVERIFY(producer.is_valid());
        // Both ends are inclusive, so 0 to 49 is 50 frames, the number probed at the end. Without
        // the cut, two seconds would be 50 frames at 25 fps but about 60 at 29.97.
        producer.set_in_and_out(0, 49);
        timeline.appendClip(0, producer);
        mlt().setProducer(new Mlt::Producer(*timeline.tractor()));

        EncodeDock dock;
        // The lambda holds a reference to the timeline, which is declared before the dock and
        // therefore outlives it.
        dock.setExportSources([&timeline]() -> Mlt::Producer* { return timeline.tractor(); }, [] { return nullptr; });
        dock.onProfileChanged();
        dock.onProducerOpened();
        auto* tree = dock.findChild<QTreeView*>("presetsTree");
        QVERIFY(tree);
        const QModelIndex row = presetRow(tree->model(), "consumer/avformat/" + preset);
        QVERIFY2(row.isValid(), qPrintable(preset));
        tree->setCurrentIndex(row);
        // Set after the preset is chosen, so that the row's channel count is the last one applied.
        dock.setAudioChannels(channels);
        auto* from = dock.findChild<QComboBox*>("fromCombo");
        from->setCurrentIndex(from->findData("timeline"));

        const QString target = m_dir.filePath(QStringLiteral("%1.%2").arg(QTest::currentDataTag(), suffix));
        QSignalSpy messages(&dock, &EncodeDock::statusMessage);
        {
            // Must exist before the click, which does not return until the dialogs it opens are
            // closed. The count checked below fails the row if some other dialog appeared.
            ModalAnswers answer({}, saveAs(target));
            dock.findChild<QPushButton*>("encodeButton")->click();
            QCOMPARE(answer.unexpected, 0);
        }
        if (!shownMode.isEmpty()) {
            QCOMPARE(queuedExports(), 0);
            QStringList texts;
            for (const QList<QVariant>& message : messages)
                texts << message.first().toString();
            const QString expected = QStringLiteral("This preset cannot be written from the project's video mode (%1): ")
                                         .arg(shownMode);
            // Only the last message is judged, since others may come before it; all of them are
            // printed on failure.
            QVERIFY2(!texts.isEmpty() && texts.last().startsWith(expected), qPrintable(texts.join('\n')));
            QVERIFY2(texts.last().contains(reason, Qt::CaseInsensitive), qPrintable(texts.last()));
            // A refusal must also leave nothing at the chosen path.
            QVERIFY(!QFileInfo::exists(target));
            return;
        }
        QCOMPARE(queuedExports(), 1);
        QList<AbstractJob*> jobs = JobQueue::singleton().jobs();
        // Attached before the wait, as a spy misses signals sent earlier and the count would then
        // be 0.
        QSignalSpy ended(jobs.first(), &AbstractJob::finished);
        QVERIFY(waitForJobs());
        QCOMPARE(ended.count(), 1);
        // The signal's second argument tells whether the job succeeded; the job's log is printed
        // if not.
        QVERIFY2(ended.first().at(1).toBool(), qPrintable(jobs.first()->log()));
        const QJsonObject video = ffprobeStream(target, "video");
        QCOMPARE(video.value("codec_name").toString(), codec);
        QCOMPARE(QStringLiteral("%1x%2").arg(video.value("width").toInt()).arg(video.value("height").toInt()), size);
        QCOMPARE(video.value("nb_read_frames").toString(), QString("50"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below it for
// the program to link.
QTEST_MAIN(TestExportVideoMode)
#include "tst_exportvideomode.moc"
