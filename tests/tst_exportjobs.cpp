/*
 * Presses the Export button of a separate EncodeDock fed with a known timeline and playlist, then
 * checks the queued job documents and the files melt writes from them. The media, the 75-frame
 * timeline and the three-item playlist are built once, while init makes a new dock for every test
 * and cleanup empties the queue. exportFrom picks the source, answers the dialogs and returns with
 * the jobs queued, so a test can read their XML first and call waitForJobs when it needs the
 * output. Tests that must not render pause the queue and remove the jobs themselves, because
 * cleanup resumes it.
 */
#include <QtTest>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStorageInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <Mlt.h>
#include <csignal>
#include <memory>

#include "dialogs/listselectiondialog.h"
#include "dialogs/multifileexportdialog.h"
#include "docks/encodedock.h"
#include "jobs/encodejob.h"
#include "jobs/exportjobdocument.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// Finds a descendant by object name and type. A miss ends the whole run through qFatal, so callers
// use the result without a null check.
template <class T> T* child(QObject* parent, const char* name)
{
    auto* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Selects the entry with exactly this text and adds it first if the box does not have it. A test
// can thus pick a codec or bitrate the dock does not list on this machine.
void choose(QWidget* dock, const char* combo, const QString& text)
{
    auto* box = child<QComboBox>(dock, combo);
    if (box->findText(text, Qt::MatchExactly) < 0)
        box->addItem(text);
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
}

// ffprobe gives the count as a string, hence the detour through toString(). A missing file or
// stream ends up as 0.
int videoFrames(const QString& path)
{
    return ffprobeStream(path, "video").value("nb_read_frames").toString().toInt();
}

// Export jobs in queue order, finished ones included until their rows are removed. The pointers
// belong to the queue and must not be used after that.
QList<EncodeJob*> queuedExports()
{
    QList<EncodeJob*> jobs;
    for (AbstractJob* job : JobQueue::singleton().jobs())
        if (auto* encode = qobject_cast<EncodeJob*>(job))
            jobs << encode;
    return jobs;
}

// Parses the job's XML as it is at the moment of the call, so a later call can see changes made
// while the job was waiting or running. XML that does not parse gives an empty document, and
// lookups in it find nothing.
QDomDocument documentOf(MeltJob* job)
{
    QDomDocument document;
    document.setContent(job->xmlString());
    return document;
}

// The first consumer directly below the root. If there is none, the returned element is null and
// its attributes read as empty strings.
QDomElement consumerOf(MeltJob* job)
{
    return documentOf(job).documentElement().firstChildElement("consumer");
}

// Where the program lists the partial files of unfinished exports.
QString listOfPartialFiles()
{
    return QDir(KadrionSettings::singleton().appDataLocation()).filePath("partial-exports.txt");
}

// Every file under the folder whose name is exactly "nul".
QStringList nulFiles(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {"nul"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// The export dock's Export button on a real timeline and media playlist: the jobs it
// queues, what melt renders from them, and the targets it refuses.
class TestExportJobs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("exportjobs-XXXXXX")};
    // Two seconds at 25 fps, 50 frames, used whole as the first timeline clip.
    QString m_clip;
    // 4.4 seconds at 25 fps, 110 frames, enough for the playlist item that ends at frame 104.
    QString m_long;
    // 50 frames of the first clip and 25 of the second: the 75 frames that the exports from the
    // timeline are checked against.
    std::unique_ptr<MultitrackModel> m_timeline;
    std::unique_ptr<Mlt::Playlist> m_playlist;
    // Replaced in init, so codec, rate control and advanced lines set by one test do not reach the
    // next one.
    std::unique_ptr<EncodeDock> m_dock;

    // Looked up on every call, because the dock it belongs to is a new one in each test.
    QComboBox* from() { return child<QComboBox>(m_dock.get(), "fromCombo"); }

    // Exports from the source whose item data is the given value. The answers are used for message
    // boxes in the order they appear, and saveAs handles the file dialog. The texts of the boxes
    // are copied out if the caller passes a list; a box without an answer counts as unexpected and
    // fails.
    void exportFrom(const QString& value, const QString& target, QList<QMessageBox::StandardButton> answers = {},
                    QStringList* texts = nullptr)
    {
        m_dock->onProducerOpened();
        from()->setCurrentIndex(from()->findData(value));
        // Has to exist before the click, which returns only after the last modal dialog is closed.
        ModalAnswers answer(answers, saveAs(target));
        child<QPushButton>(m_dock.get(), "encodeButton")->click();
        QCOMPARE(answer.unexpected, 0);
        if (texts)
            *texts = answer.texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        MainWindow::singleton();
        mlt().setProfile("atsc_720p_25");
        m_clip = makeVideo(m_dir.filePath("media/clip.mp4"), 2.0, "320x240", "25");
        m_long = makeVideo(m_dir.filePath("media/long.mp4"), 4.4, "320x240", "25");
        QVERIFY(!m_clip.isEmpty() && !m_long.isEmpty());
        m_timeline.reset(new MultitrackModel);
        Mlt::Producer clip(mlt().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        clip.set_in_and_out(0, 49);
        m_timeline->appendClip(0, clip);
        Mlt::Producer second(mlt().profile(), m_long.toUtf8().constData());
        second.set_in_and_out(0, 24);
        m_timeline->appendClip(0, second);

        m_playlist.reset(new Mlt::Playlist(mlt().profile()));
        Mlt::Producer item(mlt().profile(), m_long.toUtf8().constData());
        // Both ends count, so the three items are 50, 25 and 100 frames long. The batch test
        // expects these lengths in this order.
        for (const auto& range : QList<QPair<int, int>> {{10, 59}, {0, 24}, {5, 104}})
            m_playlist->append(item, range.first, range.second);

        mlt().setProducer(new Mlt::Producer(*m_timeline->tractor()));
        // Off for all tests but the one about free space, which turns it on itself. Otherwise a
        // nearly full disk would bring up a question that no test has an answer for.
        KadrionSettings::singleton().setEncodeFreeSpaceCheck(false);
        KadrionSettings::singleton().setEncodePath(m_dir.path());
    }

    void cleanupTestCase()
    {
        // The controller still holds a producer made from the timeline's tractor, so it is closed
        // before the playlist and the timeline are released.
        mlt().stop();
        mlt().close();
        m_playlist.reset();
        m_timeline.reset();
    }

    void init()
    {
        m_dock.reset(new EncodeDock);
        // The dock asks these functions for its sources, so it exports the members above and not
        // what the main window has open.
        m_dock->setExportSources([this]() -> Mlt::Producer* { return m_timeline->tractor(); },
                                 [this] { return m_playlist.get(); });
    }

    void cleanup()
    {
        // Some tests leave the queue paused, and waiting on it would then not end.
        JobQueue::singleton().resume();
        QVERIFY(waitForJobs());
        // Removing row 0 moves the others up, so the loop takes the first row until none is left.
        // Finished exports would otherwise be counted by the next test.
        while (JobQueue::singleton().rowCount() > 0)
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
        m_dock.reset();
    }

    void defaultPresetExportsTheTimelineAsMeltRendersIt()
    {
        const QString target = m_dir.filePath("default.mp4");
        exportFrom("timeline", target);
        QCOMPARE(queuedExports().size(), 1);
        EncodeJob* job = queuedExports().first();
        QCOMPARE(job->objectName(), target);
        // Taken before the job has run, so it shows what the dock queued.
        const QDomDocument document = documentOf(job);
        const QDomElement consumer = document.documentElement().firstChildElement("consumer");
        QCOMPARE(consumer.attribute("mlt_service"), QString("avformat"));
        // Written beside the target, with its suffix, until the job succeeds.
        const QString partial = consumer.attribute("target");
        QCOMPARE(QFileInfo(partial).path(), m_dir.path());
        QVERIFY(QFileInfo(partial).fileName().startsWith("default.partial-"));
        QCOMPARE(QFileInfo(partial).suffix(), QString("mp4"));
        // The consumer follows the profile directly, and no second profile comes after it.
        QCOMPARE(consumer.previousSiblingElement().tagName(), QString("profile"));
        QVERIFY(consumer.nextSiblingElement("profile").isNull());
        const QDomNodeList playlists = document.elementsByTagName("playlist");
        QVERIFY(playlists.size() >= 2);
        for (int i = 0; i < playlists.size(); ++i)
            QCOMPARE(playlists.at(i).toElement().attribute("autoclose"), QString("1"));

        QVERIFY(waitForJobs());
        // The partial file has taken the target's name, and the list of unfinished exports must
        // have dropped it as well.
        QVERIFY(!QFileInfo::exists(partial));
        QVERIFY(!readFile(listOfPartialFiles()).contains(partial.toUtf8()));
        QCOMPARE(ffprobeStream(target, "video").value("codec_name").toString(), QString("h264"));
        QCOMPARE(ffprobeStream(target, "audio").value("codec_name").toString(), QString("aac"));
        QVERIFY(moovBeforeMdat(target));
        QCOMPARE(videoFrames(target), 75);
        // melt run on the job's own document counts as many frames as the exported file has: 50 +
        // 25.
        QCOMPARE(meltFrameCount(job->xmlPath()), 75);
    }

    void dualPassRunsTwiceWithItsStatisticsBesideTheTarget()
    {
        const QString target = m_dir.filePath("twopass.mp4");
        // Index 0 is the mode that works from the bitrate box and allows two passes. Index 2, used
        // further down, is the quality-based one.
        child<QComboBox>(m_dock.get(), "videoRateControlCombo")->setCurrentIndex(0);
        choose(m_dock.get(), "videoBitrateCombo", "2M");
        child<QCheckBox>(m_dock.get(), "dualPassCheckbox")->setChecked(true);
        exportFrom("timeline", target);
        const QList<EncodeJob*> jobs = queuedExports();
        QCOMPARE(jobs.size(), 2);
        const QDomElement first = consumerOf(jobs.at(0));
        const QDomElement second = consumerOf(jobs.at(1));
        QCOMPARE(jobs.at(0)->objectName(), target);
        // Each row of the Jobs window says its pass.
        QCOMPARE(JobQueue::singleton().item(0, JobQueue::LabelColumn)->text(), target + " (pass 1 of 2)");
        QCOMPARE(JobQueue::singleton().item(1, JobQueue::LabelColumn)->text(), target + " (pass 2 of 2)");
        // The first pass is run for its statistics alone: its picture goes to the null device, and
        // the sound is switched off without an audio codec being named.
        QCOMPARE(first.attribute("target"), QProcess::nullDevice());
        QCOMPARE(first.attribute("pass"), QString("1"));
        QCOMPARE(first.attribute("fastfirstpass"), QString("1"));
        QCOMPARE(first.attribute("an"), QString("1"));
        QVERIFY(!first.hasAttribute("acodec"));
        QVERIFY(second.attribute("target").startsWith(m_dir.filePath("twopass.partial-")));
        QCOMPARE(second.attribute("pass"), QString("2"));
        QVERIFY(!second.hasAttribute("fastfirstpass"));
        // Both passes must name the same file, since the second reads what the first wrote there.
        for (const QDomElement& consumer : {first, second})
            QCOMPARE(consumer.attribute("passlogfile"), target + "_2pass.log");

        // The engine removes the statistics once the second pass has read them.
        bool statistics = false;
        // Serves as the connection's context. When it is destroyed at the end of the function the
        // connection goes with it, so the lambda cannot write to a local that is gone.
        QObject listening; // the job outlives this function
        connect(jobs.at(0), &AbstractJob::finished, &listening,
                [&] { statistics = QFile::exists(target + "_2pass.log"); });
        QVERIFY(waitForJobs());
        for (EncodeJob* job : jobs)
            QVERIFY2(job->exitCode() == 0, qPrintable(job->log()));
        QVERIFY(statistics);
        // The null device must be opened as a device. Were its name taken for an ordinary file, a
        // "nul" would lie beside the target or in the working folder.
        QVERIFY(nulFiles(m_dir.path()).isEmpty());
        QVERIFY(nulFiles(QDir::currentPath()).isEmpty());
        QCOMPARE(videoFrames(target), 75);
        // The clip is only three seconds long, so the average may be 20 percent off the 2M chosen
        // above: from 1.6 to 2.4 million bits per second.
        const double rate = ffprobeStream(target, "video").value("bit_rate").toString().toDouble();
        QVERIFY2(qAbs(rate - 2000000.0) <= 0.2 * 2000000.0, qPrintable(QString::number(rate)));
    }

    void x265DualPassCarriesItsStatisticsInItsParameters()
    {
        const QString target = m_dir.filePath("hevc.mp4");
        choose(m_dock.get(), "videoCodecCombo", "libx265");
        child<QComboBox>(m_dock.get(), "videoRateControlCombo")->setCurrentIndex(0);
        child<QCheckBox>(m_dock.get(), "dualPassCheckbox")->setChecked(true);
        exportFrom("timeline", target);
        const QList<EncodeJob*> jobs = queuedExports();
        QCOMPARE(jobs.size(), 2);
        for (int pass = 1; pass <= 2; ++pass) {
            const QDomElement consumer = consumerOf(jobs.at(pass - 1));
            // x265 gets its pass number and statistics file through its own parameter string. For
            // the second pass it begins with "pass=2:stats=", the target and "_2pass.log:".
            QVERIFY2(consumer.attribute("x265-params").startsWith(
                         QString("pass=%1:stats=%2_2pass.log:").arg(pass).arg(target)),
                     qPrintable(consumer.attribute("x265-params")));
            // The general pass attribute is 1 in both jobs, so the parameter string is the one
            // place where the two passes differ in number. The general log file attribute is not
            // set at all.
            QCOMPARE(consumer.attribute("pass"), QString("1"));
            QVERIFY(!consumer.hasAttribute("passlogfile"));
        }
        QCOMPARE(consumerOf(jobs.at(0)).attribute("target"), QProcess::nullDevice());
        QVERIFY(waitForJobs());
        QCOMPARE(ffprobeStream(target, "video").value("codec_name").toString(), QString("hevc"));
        // Unlike in the test before, the statistics file is still there after the second pass.
        QVERIFY(QFile::exists(target + "_2pass.log"));
    }

    // Stopped, killed or taken off the list while melt writes: the target keeps what it
    // had and what the job wrote goes.
    void anUnfinishedExportLeavesTheTargetAsItWas_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("stopped") << "stop";
        QTest::newRow("melt killed") << "kill";
        QTest::newRow("removed from the list") << "remove";
    }

    void anUnfinishedExportLeavesTheTargetAsItWas()
    {
        QFETCH(QString, end);
        const QString target = m_dir.filePath("unfinished.mp4");
        writeFile(target, "earlier work");
        // 100001 frames at 25 fps are more than an hour of picture, so melt is still busy when the
        // test ends the job.
        Mlt::Producer noise(mlt().profile(), "noise:");
        noise.set("out", 100000);
        ExportJobDocument document;
        QVERIFY(document.load(&noise, target, false, false));
        QDomElement consumer = document.addConsumer(target);
        consumer.setAttribute("vcodec", "libx264");
        consumer.setAttribute("an", 1);
        // Becomes null once the job is deleted. The "remove" row waits for just that, and the
        // checks on the finished signal are skipped for it.
        QPointer<EncodeJob> job = document.createJob(target, consumer);
        const QString partial = consumerOf(job).attribute("target");
        QVERIFY(partial != target);
        QCOMPARE(QFileInfo(partial).path(), m_dir.path());
        QSignalSpy ended(job.data(), &AbstractJob::finished);
        JobQueue::singleton().add(job);
        // Waiting for the first bytes makes sure that a real write is interrupted, not a job that
        // has yet to start.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 60000);
        QCOMPARE(readFile(target), QByteArray("earlier work"));

        if (end == "stop") {
            job->stop();
        } else if (end == "kill") {
            // melt cannot catch SIGKILL and so cleans up nothing itself. Removing the partial file
            // is left to the program.
            QVERIFY(::kill(pid_t(job->processId()), SIGKILL) == 0);
        } else {
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
            QTRY_VERIFY(!job);
        }
        if (job) {
            QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, 30000);
            QCOMPARE(ended.first().at(1).toBool(), false);
        }
        // All three ways must end alike: no partial file, the old content in the target and no
        // entry in the list of unfinished exports.
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(readFile(target), QByteArray("earlier work"));
        QVERIFY(!readFile(listOfPartialFiles()).contains(partial.toUtf8()));
    }

    void qualityBasedOrHardwareCodecsRunOnce_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("rateControl");
        QTest::newRow("quality-based") << "libx264" << 2;
        QTest::newRow("h264_vaapi") << "h264_vaapi" << 0;
        QTest::newRow("hevc_nvenc") << "hevc_nvenc" << 0;
    }

    void qualityBasedOrHardwareCodecsRunOnce()
    {
        QFETCH(QString, codec);
        QFETCH(int, rateControl);
        // Paused, the queue accepts the job without running it, so the hardware encoders need not
        // exist on this machine.
        JobQueue::singleton().pause();
        choose(m_dock.get(), "videoCodecCombo", codec);
        child<QComboBox>(m_dock.get(), "videoRateControlCombo")->setCurrentIndex(rateControl);
        child<QCheckBox>(m_dock.get(), "dualPassCheckbox")->setChecked(true);
        exportFrom("timeline", m_dir.filePath("once.mp4"));
        QCOMPARE(queuedExports().size(), 1);
        QVERIFY(!consumerOf(queuedExports().first()).hasAttribute("passlogfile"));
        // cleanup resumes the queue, and a job left here would then be run.
        while (JobQueue::singleton().rowCount() > 0)
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
    }

    void pngWritesOneNumberedFilePerFrame()
    {
        const QString folder = m_dir.filePath("frames");
        QVERIFY(QDir().mkpath(folder));
        choose(m_dock.get(), "formatCombo", "image2");
        choose(m_dock.get(), "videoCodecCombo", "png");
        exportFrom("timeline", folder + "/shot.png");
        QCOMPARE(queuedExports().size(), 1);
        // The frame number goes between the base name and the suffix. The pattern is the
        // consumer's target itself, so these pictures are written under their final names, without
        // a partial file.
        QCOMPARE(consumerOf(queuedExports().first()).attribute("target"), folder + "/shot-%05d.png");
        QVERIFY(waitForJobs());
        // Numbers start at 1, and five padded digits make the order by name the order of the
        // frames.
        const QStringList files = QDir(folder).entryList({"shot-*.png"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 75);
        QCOMPARE(files.first(), QString("shot-00001.png"));
        QCOMPARE(files.last(), QString("shot-00075.png"));
    }

    // Each row names another output file in the dock's advanced text; %1 becomes the path of a
    // file that must not appear.
    void presetLinesNeitherMoveNorHideTheOutput_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::newRow("target") << "target=%1";
        QTest::newRow("service and target") << "mlt_service=xml\ntarget=%1";
        QTest::newRow("resource") << "resource=%1";
        // No attribute can have this name: the job document would not be read.
        QTest::newRow("multi output name") << "0.target=%1\n0=avformat";
    }

    void presetLinesNeitherMoveNorHideTheOutput()
    {
        QFETCH(QString, lines);
        const QString elsewhere = m_dir.filePath("elsewhere.mp4");
        // Removed first, so that its absence at the end speaks for this row alone.
        QFile::remove(elsewhere);
        const QString target = m_dir.filePath(QString("chosen %1.mp4").arg(QTest::currentDataTag()));
        // The vcodec line comes along as proof that ordinary lines still count: the export has to
        // come out as mpeg4 while the output lines next to it change nothing.
        child<QPlainTextEdit>(m_dock.get(), "advancedTextEdit")->setPlainText("vcodec=mpeg4\n" + lines.arg(elsewhere));
        exportFrom("timeline", target);
        QCOMPARE(queuedExports().size(), 1);
        EncodeJob* job = queuedExports().first();
        QSignalSpy ended(job, &AbstractJob::finished);
        const QDomElement consumer = consumerOf(job);
        // The partial file beside the chosen one, which takes its name at the end.
        QVERIFY2(consumer.attribute("target").startsWith(m_dir.filePath(QString("chosen %1.partial-").arg(QTest::currentDataTag()))),
                 qPrintable(consumer.attribute("target")));
        QCOMPARE(consumer.attribute("mlt_service"), QString("avformat"));
        QCOMPARE(consumer.attribute("vcodec"), QString("mpeg4"));
        QVERIFY(waitForJobs());
        QCOMPARE(ended.count(), 1);
        QVERIFY(ended.first().at(1).toBool());
        QCOMPARE(ffprobeStream(target, "video").value("codec_name").toString(), QString("mpeg4"));
        QVERIFY(!QFileInfo::exists(elsewhere));
    }

    // The lines make the encoder read or write a file named by the user, and "shown" is the part
    // the status message has to quote. The quoted and escaped rows are reported under the plain
    // name: 'stats' and st\ats both as "stats=". The flag rows give the first pass by name and by
    // number.
    void presetLinesCannotNameAFileForTheEncoder_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("x264 statistics") << "vcodec=libx264\nx264-params=stats=%1:pass=1" << "stats=";
        QTest::newRow("x264 statistics with an underscore") << "vcodec=libx264\nx264-params=ref=1:STATS=%1:pass=1" << "STATS=";
        QTest::newRow("x264 option list") << "vcodec=libx264\nx264opts=pass=1:stats=%1" << "stats=";
        QTest::newRow("encoder statistics") << "vcodec=libx264\npass=1\nstats=%1" << "stats=";
        QTest::newRow("pass log") << "vcodec=libx264\npass=1\npasslogfile=%1" << "passlogfile=";
        QTest::newRow("x265 log") << "vcodec=libx265\nx265-params=csv=%1:csv-log-level=2" << "csv=";
        QTest::newRow("quoted names") << "vcodec=libx264\nx264-params='stats'=%1:'pass'=1" << "stats=";
        QTest::newRow("escaped names") << "vcodec=libx264\nx264-params=st\\ats=%1:p\\ass=1" << "stats=";
        QTest::newRow("first pass flag and an escaped colon")
            << "vcodec=libx264\nflags=+pass1\nx264opts=psy-rd=1\\:stats=%1" << "+pass1";
        QTest::newRow("first pass flag as a number") << "vcodec=libx264\nflags=512\nx264-params=stats=%1" << "512";
        QTest::newRow("no before the name") << "vcodec=libx264\nx264-params=pass=1:no-stats=%1" << "no-stats=";
    }

    void presetLinesCannotNameAFileForTheEncoder()
    {
        QFETCH(QString, lines);
        QFETCH(QString, shown);
        // An existing file whose path is put into the lines. It shows an overwrite by its content,
        // and the pattern "canary*" further down finds files that an encoder names after it, as
        // x264 does with its extra statistics.
        const QString canary = m_dir.filePath("canary.txt");
        writeFile(canary, "keep me here");
        const QString target = m_dir.filePath(QString("named %1.mp4").arg(QTest::currentDataTag()));
        // An encoder left to name its own statistics writes them where it runs.
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        // Restores the working folder on an early return as well, since a failed check leaves the
        // function. It is declared after the temporary folder and so runs before that folder is
        // deleted.
        auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        child<QPlainTextEdit>(m_dock.get(), "advancedTextEdit")->setPlainText(lines.arg(canary));
        // Listens before the export, because the message is sent while the button's click is being
        // handled.
        QSignalSpy status(m_dock.get(), &EncodeDock::statusMessage);
        exportFrom("timeline", target);
        QCOMPARE(queuedExports().size(), 1);
        // The status line says what was left out.
        QVERIFY(!status.isEmpty());
        const QString message = status.first().at(0).toString();
        QVERIFY2(message.startsWith("The export ignores what only the program sets: ") && message.contains(shown),
                 qPrintable(message));
        const QDomElement consumer = consumerOf(queuedExports().first());
        const QDomNamedNodeMap attributes = consumer.attributes();
        // Every attribute is searched for the path, whatever its name, so a value carried over
        // under another key is found too.
        for (int i = 0; i < attributes.count(); ++i)
            QVERIFY2(!attributes.item(i).nodeValue().contains(canary), qPrintable(attributes.item(i).nodeName()));
        // The request for a first pass has to go together with the file name. An encoder that kept
        // it would pick a name of its own and write to the working folder.
        QVERIFY2(!consumer.attribute("flags").contains("pass") && !consumer.hasAttribute("pass"),
                 qPrintable(consumer.attribute("flags")));
        QVERIFY(waitForJobs());
        QCOMPARE(readFile(canary), QByteArray("keep me here"));
        const QStringList beside = QDir(m_dir.path()).entryList({"canary*"}, QDir::Files);
        QCOMPARE(beside, QStringList{"canary.txt"});
        QCOMPARE(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(ffprobeStream(target, "video").contains("codec_name"));
        QFile::remove(target);
    }

    // File systems commonly limit a name to 255 bytes, not characters. The rows come to 241 + 4,
    // 123 x 2 + 4 and 251 + 4 bytes; in the last one there is no room left to add anything to the
    // name.
    void longTargetNamesExport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("245 bytes") << QString(241, 'x') + ".mp4";
        QTest::newRow("250 bytes of two-byte letters") << QString(123, QChar(0xe9)) + ".mp4";
        QTest::newRow("255 bytes") << QString(251, 'y') + ".mp4";
    }

    // The partial file's name fits wherever the target's does.
    void longTargetNamesExport()
    {
        QFETCH(QString, name);
        // A folder of its own, so that the listing at the end must show the target and nothing
        // else, no shortened partial name included.
        QTemporaryDir folder(m_dir.filePath("long-XXXXXX"));
        const QString target = QDir(folder.path()).filePath(name);
        exportFrom("timeline", target);
        QCOMPARE(queuedExports().size(), 1);
        EncodeJob* job = queuedExports().first();
        QSignalSpy ended(job, &AbstractJob::finished);
        QVERIFY(waitForJobs());
        QCOMPARE(ended.count(), 1);
        QVERIFY(ended.first().at(1).toBool());
        QCOMPARE(videoFrames(target), 75);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name});
    }

    void refusedTargetsQueueNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // Data functions run after initTestCase, so the clip's path is already set here.
        QTest::newRow("media of the timeline") << m_clip << "You cannot write to a file that is in your project.";
        QTest::newRow("unwritable folder") << "/proc/1/out.mp4" << "Unable to write file";
        // The save dialog counts characters: one of two-byte letters gets past it.
        QTest::newRow("name longer than the folder takes")
            << m_dir.filePath(QString(126, QChar(0xe9)) + ".mp4") << "The file name is too long: it takes 256 bytes";
    }

    void refusedTargetsQueueNothing()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        // The first row aims at this very clip, and a refusal must leave its bytes as they were.
        const QByteArray before = readFile(m_clip);
        QStringList texts;
        // The save dialog asks first about an existing file.
        const bool exists = QFileInfo::exists(target);
        // The dock's refusal takes one Ok. If the target exists, the file dialog's question about
        // overwriting comes first and needs a Yes, so the clip row shows two boxes and the others
        // one. The refusal is the last text in either case.
        QList<QMessageBox::StandardButton> answers {QMessageBox::Ok};
        if (exists)
            answers.prepend(QMessageBox::Yes);
        exportFrom("timeline", target, answers, &texts);
        QCOMPARE(texts.size(), answers.size());
        QVERIFY2(texts.last().startsWith(message), qPrintable(texts.last()));
        QVERIFY(queuedExports().isEmpty());
        QCOMPARE(readFile(m_clip), before);
    }

    void lowFreeSpaceAsksAndCanBeSilenced()
    {
        const QStorageInfo volume("/dev/shm");
        // The limit is 25 x 1024 x 1024 x 1024 bytes. With more free space the question would not
        // come up, so the test is skipped.
        if (!volume.isValid() || volume.bytesAvailable() >= 26843545600LL)
            QSKIP("no volume with less than 25 GiB free");
        KadrionSettings::singleton().setEncodeFreeSpaceCheck(true);
        // Borrows the random name of the temporary folder, so that runs side by side do not share
        // a target.
        const QString target = "/dev/shm/" + QFileInfo(m_dir.path()).fileName() + ".mp4";
        QString question;
        // The question appears only after a file has been chosen. Its answer is therefore set up
        // inside the handler of the file dialog, before saveAs accepts that dialog.
        answerNext<QFileDialog>([&](QFileDialog* files) {
            answerNext<QMessageBox>([&](QMessageBox* box) {
                question = box->text();
                box->checkBox()->setChecked(true);
                box->button(QMessageBox::No)->click();
            });
            saveAs(target)(files);
        });
        QSignalSpy status(m_dock.get(), &EncodeDock::statusMessage);
        m_dock->onProducerOpened();
        child<QPushButton>(m_dock.get(), "encodeButton")->click();
        QVERIFY2(question.startsWith("The drive you chose only has "), qPrintable(question));
        // Free space in MiB without its last digit: 15999 MiB is looked up as "1599". Small
        // changes on the volume between the two readings then mostly do not matter.
        QVERIFY(question.contains(QString::number(volume.bytesAvailable() / 1048576 / 10)));
        QVERIFY(queuedExports().isEmpty());
        // The ticked box is stored even though the answer was No.
        QVERIFY(!KadrionSettings::singleton().encodeFreeSpaceCheck());
        QCOMPARE(status.last().at(0).toString(), QString("Export canceled."));
        // Silenced: the next export goes ahead without asking.
        JobQueue::singleton().pause();
        QStringList texts;
        exportFrom("timeline", target, {}, &texts);
        // With no answers given, a second question would already have failed in exportFrom. The
        // empty list confirms that no box was shown at all.
        QVERIFY(texts.isEmpty());
        QCOMPARE(queuedExports().size(), 1);
        while (JobQueue::singleton().rowCount() > 0)
            JobQueue::singleton().remove(JobQueue::singleton().index(0, 0));
        QFile::remove(target);
    }

    void eachPlaylistItemBecomesAFileOfItsOwnLength()
    {
        const QString folder = m_dir.filePath("batch");
        QVERIFY(QDir().mkpath(folder));
        // No target is passed for a batch: its folder comes from this setting, which is put back
        // right after the jobs are queued.
        KadrionSettings::singleton().setEncodePath(folder);
        exportFrom("batch", QString());
        KadrionSettings::singleton().setEncodePath(m_dir.path());
        QCOMPARE(queuedExports().size(), 3);
        QVERIFY(waitForJobs());
        // The lengths of the playlist items in order. File export-1.mp4 belongs to the first item,
        // so a swapped pair would show in the frame counts.
        const QList<int> lengths {50, 25, 100};
        for (int i = 0; i < 3; ++i) {
            const QString file = QDir(folder).filePath(QString("export-%1.mp4").arg(i + 1));
            QCOMPARE(queuedExports().at(i)->objectName(), file);
            QCOMPARE(videoFrames(file), lengths.at(i));
        }
    }

    // Files pair with playlist items by index, so an item whose name comes out empty
    // keeps the whole list from being accepted.
    void anItemWithoutANameRefusesTheList()
    {
        Mlt::Playlist playlist(mlt().profile());
        Mlt::Producer dated(mlt().profile(), "color:red");
        // The time is in milliseconds since 1970. The second item gets none, so it has nothing to
        // offer for a name made of the date alone.
        dated.set_creation_time(1700000000000);
        Mlt::Producer undated(mlt().profile(), "color:blue");
        playlist.append(dated, 0, 9);
        playlist.append(undated, 0, 9);
        MultiFileExportDialog dialog("Export", &playlist, m_dir.path(), "export", "mp4");
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isEnabled());
        const QList<QComboBox*> fields = dialog.findChildren<QComboBox*>();
        QVERIFY(fields.size() >= 1);
        // All name fields are set to "None" before the first is given "Date", so that nothing but
        // the date can contribute to a name.
        for (QComboBox* field : fields)
            field->setCurrentIndex(field->findText("None"));
        fields.first()->setCurrentIndex(fields.first()->findText("Date"));
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            // The prefix field is recognised by the "export" passed to the constructor. Left in
            // place, it would give the undated item a name as well.
            if (edit->text() == QLatin1String("export"))
                edit->clear();
        }
        // One name for two items: the list no longer matches the playlist, so it cannot be
        // accepted.
        QCOMPARE(dialog.findChild<QListWidget*>()->count(), 1);
        QVERIFY(!ok->isEnabled());
    }

    void hardwareDetectionHereFindsNothingAndKeepsTheStoredList()
    {
        KadrionSettings& settings = KadrionSettings::singleton();
        // The test expects a machine without any of these encoders. A stored entry shows that a
        // search with no result does not overwrite the list.
        settings.setEncodeHardware({"hevc_nvenc"});
        QVERIFY(EncodeDock::hardwareCodecs().contains("h264_vaapi"));
        QVERIFY(EncodeDock::hardwareCodecs().contains("hevc_vaapi"));
        // Created before the search, since it has to record the messages logged during it.
        LogRecorder log;
        QSignalSpy status(m_dock.get(), &EncodeDock::statusMessage);
        QVERIFY(!m_dock->detectHardwareEncoders());
        QCOMPARE(status.first().at(0).toString(), QString("Detecting hardware encoders..."));
        QCOMPARE(status.last().at(0).toString(), QString("Nothing found"));
        QCOMPARE(status.last().at(1).toInt(), 10);
        QCOMPARE(settings.encodeHardware(), QStringList({"hevc_nvenc"}));
        // The log must show a check for each codec the dock knows, with the codec as a quoted
        // argument pair. This proves that all were tried before "Nothing found" was reported.
        for (const QString& codec : EncodeDock::hardwareCodecs()) {
            QVERIFY2(log.contains("checking for \"" + codec + "\""), qPrintable(log.messages().join(QChar(10))));
            QVERIFY2(log.contains("\"-c:v\", \"" + codec + "\""), qPrintable(log.messages().join('\n')));
        }
        // This encoder is tried with a plugin option in front of the codec, so its arguments
        // differ from the others.
        QVERIFY(log.contains("\"-load_plugin\", \"hevc_hw\", \"-c:v\", \"hevc_qsv\""));
    }

    void hardwareChoicesFollowWhatWasFound()
    {
        KadrionSettings& settings = KadrionSettings::singleton();
        auto* box = child<QCheckBox>(m_dock.get(), "hwencodeCheckBox");
        // Ticked with nothing stored and nothing found: the box unticks itself.
        settings.setEncodeHardware({});
        // The search runs within the click, so box and settings can be checked as soon as it
        // returns.
        box->click();
        QVERIFY(!box->isChecked());
        QVERIFY(!settings.encodeUseHardware());
        QVERIFY(settings.encodeHardware().isEmpty());

        // The configuration accepted with nothing ticked turns hardware encoding off.
        settings.setEncodeHardware({"h264_vaapi"});
        // With a codec already stored, the tick stays.
        box->click();
        QVERIFY(box->isChecked() && settings.encodeUseHardware());
        QString title;
        bool ticked = false;
        answerNext<ListSelectionDialog>([&](ListSelectionDialog* dialog) {
            title = dialog->windowTitle();
            // Read before the items are changed: the dialog must open with the stored codec ticked
            // and no other.
            ticked = dialog->checkedItems() == QStringList({"h264_vaapi"});
            for (QListWidgetItem* item : dialog->findChildren<QListWidget*>().first()->findItems("*", Qt::MatchWildcard))
                item->setCheckState(Qt::Unchecked);
            dialog->accept();
        });
        child<QPushButton>(m_dock.get(), "hwencodeButton")->click();
        QCOMPARE(title, QString("Configure Hardware Encoding"));
        QVERIFY(ticked);
        QVERIFY(settings.encodeHardware().isEmpty());
        QVERIFY(!box->isChecked());
        QVERIFY(!settings.encodeUseHardware());

        // Detect closes the dialog first; what it finds (nothing here) keeps the list.
        settings.setEncodeHardware({"hevc_qsv"});
        bool closedFirst = false;
        answerNext<ListSelectionDialog>([&](ListSelectionDialog* dialog) {
            for (QAbstractButton* button : dialog->buttonBox()->buttons())
                if (button->text() == "Detect")
                    button->click();
            // Read straight after the click and still inside the handler, so it tells whether the
            // dialog was closed by the button itself.
            closedFirst = !dialog->isVisible();
        });
        QSignalSpy status(m_dock.get(), &EncodeDock::statusMessage);
        child<QPushButton>(m_dock.get(), "hwencodeButton")->click();
        QVERIFY(closedFirst);
        QCOMPARE(status.last().at(0).toString(), QString("Nothing found"));
        QCOMPARE(settings.encodeHardware(), QStringList({"hevc_qsv"}));
    }

    void proxyHardwareActionsUseTheDocksDetectionAndDialog()
    {
        KadrionSettings& settings = KadrionSettings::singleton();
        settings.setEncodeHardware({});
        auto* use = MainWindow::singleton().findChild<QAction*>("actionProxyUseHardware");
        // Messages are watched on the main window's status bar here, since these actions belong to
        // the window and not to the dock of this test.
        QSignalSpy status(MainWindow::singleton().statusBar(), &QStatusBar::messageChanged);
        use->trigger();
        QVERIFY(!use->isChecked());
        QVERIFY(!settings.proxyUseHardware());
        // Looked for among all messages, as others may come before or after it.
        QVERIFY(status.contains({QString("Nothing found")}));

        QString title;
        answerNext<ListSelectionDialog>([&](ListSelectionDialog* dialog) {
            title = dialog->windowTitle();
            dialog->reject();
        });
        MainWindow::singleton().findChild<QAction*>("actionProxyConfigureHardware")->trigger();
        QCOMPARE(title, QString("Configure Hardware Encoding"));
        QVERIFY(!use->isChecked());
    }

    void analysisQueuedByTheExportRunsFirstAndReachesItsDocument()
    {
        auto* clip = new Mlt::Producer(mlt().profile(), m_clip.toUtf8().constData());
        Mlt::Filter loudness(mlt().profile(), "loudness");
        Mlt::Filter stabilise(mlt().profile(), "vidstab");
        // The result file is there (empty, as the stabilise panel leaves it) so no media is missing.
        writeFile(m_dir.filePath("shake.trf"), QByteArray());
        stabilise.set("filename", m_dir.filePath("shake.trf").toUtf8().constData());
        clip->attach(loudness);
        clip->attach(stabilise);
        // The source "clip" is the controller's open producer, so the filters must be attached
        // before it is handed over. The pointer is not deleted here.
        mlt().setProducer(clip);
        const QString target = m_dir.filePath("analysed.mp4");
        // Paused, the queue keeps all three jobs in place until their order has been checked.
        JobQueue::singleton().pause();
        QStringList texts;
        // Yes to the question about analysis queues one job per filter ahead of the export.
        exportFrom("clip", target, {QMessageBox::Yes}, &texts);
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.first().startsWith("Qovra found filters that require analysis jobs that have not run."));
        const QList<AbstractJob*> jobs = JobQueue::singleton().jobs();
        QCOMPARE(jobs.size(), 3);
        // The export has to be last, because it needs the results of the two jobs before it.
        QVERIFY(!qobject_cast<EncodeJob*>(jobs.at(0)) && !qobject_cast<EncodeJob*>(jobs.at(1)));
        auto* job = qobject_cast<EncodeJob*>(jobs.at(2));
        QVERIFY(job);
        JobQueue::singleton().resume();
        QVERIFY(waitForJobs());
        for (AbstractJob* each : jobs)
            QVERIFY2(each->exitCode() == 0, qPrintable(each->log()));
        // Read after the run: the export was queued before any result existed, so results in its
        // document were put there later.
        const QDomNodeList filters = documentOf(job).elementsByTagName("filter");
        QStringList analysed;
        for (int i = 0; i < filters.size(); ++i) {
            const QDomElement filter = filters.at(i).toElement();
            if (!xmlProperty(filter, "results").isEmpty())
                analysed << xmlProperty(filter, "mlt_service");
        }
        // Sorted, so the comparison does not depend on the order of the filters in the document.
        analysed.sort();
        QCOMPARE(analysed, QStringList({"loudness", "vidstab"}));
        QCOMPARE(videoFrames(target), 50);
        // Puts the timeline back as the controller's producer, as initTestCase left it.
        mlt().setProducer(new Mlt::Producer(*m_timeline->tractor()));
    }
};

QTEST_MAIN(TestExportJobs)
#include "tst_exportjobs.moc"
