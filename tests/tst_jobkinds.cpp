/*
 * Runs conversion, probe and image-scaling jobs on small media made at the start, and checks their
 * end state, log and output files. Jobs mostly go through the shared queue, and a test then waits
 * in the event loop for the finished signal before it looks at the results. Proxy files are first
 * written under a pending name in a folder called proxies, and a post-job action turns them into
 * final files after success. Several tests call those actions directly, without a job, to check
 * renaming and rejection on their own.
 */
#include <QtTest>
#include <QImageReader>
#include <QTemporaryDir>

#include "jobs/ffmpegjob.h"
#include "jobs/ffprobejob.h"
#include "jobs/jobqueue.h"
#include "jobs/postjobaction.h"
#include "jobs/qimagejob.h"
#include "mltcontroller.h"
#include "testsupport.h"

namespace {

// Notes that it ran: what a job runs after its success.
class TestPostJobAction : public PostJobAction
{
public:
    explicit TestPostJobAction(bool* ran)
        : m_ran(ran)
    {
    }
    void doAction() override { *m_ran = true; }

private:
    // Not owned. The flag must outlive the job that holds this action.
    bool* m_ran;
};

} // namespace

// ffmpeg, ffprobe and image-scaling jobs on real media, and what the actions
// run after a successful job do with its output.
class TestJobKinds : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Ten seconds at 25 fps, so 250 frames. Its modification time is set to a past date that a
    // freshly written file cannot have by chance.
    QString m_clip;

    // Has to be called before control returns to the event loop after the job was started. A
    // finished signal sent before the spy exists is not seen, and the wait would run to its
    // timeout and return false.
    static bool waitForEnd(AbstractJob* job, int timeoutMs = 60000)
    {
        QSignalSpy spy(job, &AbstractJob::finished);
        return spy.wait(timeoutMs);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Creates the file or replaces its whole content, since opening for writing only truncates it.
    // Without content it leaves an empty file.
    static void touch(const QString& path, const QByteArray& content = QByteArray())
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        m_clip = TestSupport::makeVideo(path("ten.mp4"), 10.0, "320x240", "25", false);
        QVERIFY(!m_clip.isEmpty());
        // The folder name matters: unfinished output is removed only from a folder named proxies.
        QVERIFY(QDir(m_dir.path()).mkdir("proxies"));
        QFile clip(m_clip);
        QVERIFY(clip.open(QIODevice::ReadWrite));
        QVERIFY(clip.setFileTime(QDateTime(QDate(2020, 5, 17), QTime(8, 30)), QFileDevice::FileModificationTime));
    }

    // Runs after each test and each data row, as the queue is shared by all of them.
    void cleanup() { JobQueue::singleton().cleanup(); }

    void conversionReportsRisingPercentagesUpTo100()
    {
        // The very short statistics period makes ffmpeg report often enough for a short conversion
        // to show values between 0 and 100.
        auto* job = new FfmpegJob(path("converted.mp4"),
                                  {"-stats_period", "0.02", "-i", m_clip, "-c:v", "mpeg4", "-an", "-y", path("converted.mp4")});
        QCOMPARE(job->label(), QString("Check converted.mp4"));
        QList<int> percents;
        connect(job, &AbstractJob::progressUpdated, job, [&percents](QStandardItem*, int p) { percents << p; });
        JobQueue::singleton().add(job);
        QVERIFY(waitForEnd(job));
        QCOMPARE(job->totalFrames(), 250);
        QCOMPARE(percents.last(), 100);
        int between = 0;
        for (int i = 1; i < percents.size(); ++i) {
            // Percentages may not fall, except that a return to 0 is accepted.
            QVERIFY2(percents[i] >= percents[i - 1] || percents[i] == 0, qPrintable(QString::number(percents[i])));
            between += percents[i] > 0 && percents[i] < 100;
        }
        QVERIFY2(between > 0, "ffmpeg's carriage-return progress lines are read one by one");
        QVERIFY(!job->log().contains("frame="));
    }

    // What follows a conversion would use nothing: an ffmpeg that ends well but leaves
    // its output missing or empty has failed, and nothing runs after it.
    void ffmpegEndingWellWithoutItsOutputFails_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("no file") << QByteArray("exit 0");
        // The loop walks through the arguments and leaves the last one, the output path, in
        // `last`. The redirection then creates that file with no content.
        QTest::newRow("empty file") << QByteArray("for last; do :; done; : > \"$last\"; exit 0");
    }

    void ffmpegEndingWellWithoutItsOutputFails()
    {
        QFETCH(QByteArray, script);
        const QByteArray path = qgetenv("PATH");
        // Puts PATH back on every way out, including a failed check that returns early, so later
        // jobs find the real ffmpeg again.
        auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        const QString folder = this->path(QString("fake-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        TestSupport::putProgramOnPath(folder, "ffmpeg", script);
        const QString output = this->path("never.mp4");
        auto* job = new FfmpegJob(output, {"-i", m_clip, "-c:v", "mpeg4", "-y", output});
        bool actionRan = false;
        job->setPostJobAction(new TestPostJobAction(&actionRan));
        // Attached before the job is queued, because the fake program ends almost at once.
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(30000));
        // The second argument of finished() is the success flag. It must be false although the
        // program exited with 0.
        QCOMPARE(ended.first().at(1).toBool(), false);
        QCOMPARE(job->standardItem()->text(), QString("failed "));
        QVERIFY(job->log().contains("ffmpeg wrote no output file " + output));
        QVERIFY(!actionRan);
    }

    void unfinishedProxyLeavesNoPendingFile_data()
    {
        QTest::addColumn<bool>("run");
        QTest::newRow("failed") << true;
        QTest::newRow("never run") << false;
    }

    void unfinishedProxyLeavesNoPendingFile()
    {
        QFETCH(bool, run);
        const QString pending = path("proxies/0123abcd.pending.mp4");
        touch(pending);
        auto* job = new FfmpegJob(pending, {"-i", path("missing.mp4"), "-y", pending}, true);
        if (run) {
            JobQueue::singleton().add(job);
            QVERIFY(waitForEnd(job));
            QCOMPARE(job->standardItem()->text(), QString("failed "));
            QVERIFY(!QFile::exists(pending));
            // The file is made again after the failure, so that its removal along with the job in
            // cleanup() is checked apart from the removal at the failure itself.
            touch(pending);
            JobQueue::singleton().cleanup();
        } else {
            // This job was never started, so its destruction alone has to remove the pending file.
            delete job;
        }
        QVERIFY(!QFile::exists(pending));
        touch(path("other.pending.mp4"));
        delete new FfmpegJob(path("other.pending.mp4"), {}, false);
        QVERIFY2(QFile::exists(path("other.pending.mp4")), "only files in a proxies folder go");
    }

    void imageTaskWritesTheTargetHeight_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("logLine");
        // The placeholders are filled in by the test, since the temporary paths are not known
        // until it runs.
        QTest::newRow("png to jpeg") << "still.png" << true << "Successfully saved image as \"{dst}\"\n";
        QTest::newRow("not an image") << "notes.png" << false << "Failed to read source image \"{src}\"\n";
    }

    void imageTaskWritesTheTargetHeight()
    {
        QFETCH(QString, source);
        QFETCH(bool, success);
        QFETCH(QString, logLine);
        TestSupport::makeImage(path("still.png"), "320x240");
        touch(path("notes.png"), "plain text, not pixels");
        const QString destination = path("proxies/" + QFileInfo(source).baseName() + ".pending.jpg");
        auto* job = new QImageJob(destination, path(source), 120);
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.first().at(1).toBool(), success);
        QVERIFY2(job->log().contains(logLine.replace("{src}", path(source)).replace("{dst}", destination)), qPrintable(job->log()));
        if (success) {
            QImageReader reader(destination);
            // The format is taken from the content, so a file that merely has a .jpg name would
            // not pass.
            reader.setDecideFormatFromContent(true);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            // Only the height of 120 is given. The width follows from the source's proportions:
            // 320 x 120 / 240 = 160.
            QCOMPARE(reader.size(), QSize(160, 120));
        } else {
            QCOMPARE(job->standardItem()->text(), QString("failed "));
        }
    }

    void finalProxyNameDropsThePendingPart_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("final");
        QTest::newRow("video") << "/p/proxies/abc123.pending.mp4" << "/p/proxies/abc123.mp4";
        QTest::newRow("image") << "/p/proxies/abc123.pending.jpg" << "/p/proxies/abc123.jpg";
        // The dot in the folder name must not be taken for the start of the pending part.
        QTest::newRow("dotted folder") << "/p.d/proxies/abc.pending.mp4" << "/p.d/proxies/abc.mp4";
    }

    void finalProxyNameDropsThePendingPart()
    {
        QFETCH(QString, pending);
        QFETCH(QString, final);
        QCOMPARE(ProxyFinalizePostJobAction::finalName(pending), final);
    }

    void finalizeRenamesWithSourceTimesAndNeverOverwrites_data()
    {
        QTest::addColumn<bool>("finalExists");
        QTest::newRow("new proxy") << false;
        QTest::newRow("final already there") << true;
    }

    void finalizeRenamesWithSourceTimesAndNeverOverwrites()
    {
        QFETCH(bool, finalExists);
        TestSupport::LogRecorder recorder;
        const QString pending = path("proxies/feed01.pending.mp4");
        const QString final = path("proxies/feed01.mp4");
        // Both rows use the same names, so the final file left by the first row has to go before
        // the second begins.
        QFile::remove(final);
        touch(pending, "new");
        if (finalExists)
            touch(final, "old");
        ProxyFinalizePostJobAction(m_clip, pending).doAction();
        // The pending file disappears in both rows: renamed when the final name is free, removed
        // when it is taken.
        QVERIFY(!QFile::exists(pending));
        QCOMPARE(TestSupport::readFile(final), QByteArray(finalExists ? "old" : "new"));
        QCOMPARE(recorder.contains("failed to rename"), finalExists);
        if (!finalExists)
            QCOMPARE(modified(final), modified(m_clip));
    }

    void invalidProxyIsRemovedAndReplacesNothing()
    {
        TestSupport::LogRecorder recorder;
        const QString pending = path("proxies/bad002.pending.mp4");
        touch(pending, "not a video");
        // The content is plain text, so the action has to reject the file: nothing is kept under
        // the pending or the final name.
        ProxyReplacePostJobAction(m_clip, pending, "bad002").doAction();
        QVERIFY(!QFile::exists(pending));
        QVERIFY(!QFile::exists(path("proxies/bad002.mp4")));
        QVERIFY(recorder.contains("proxy file is invalid"));
    }

    void proxyJobSucceedsWithItsFinishedFile()
    {
        const QString pending = path("proxies/c0ffee.pending.mp4");
        auto* job = new FfmpegJob(pending, {"-i", m_clip, "-t", "1", "-c:v", "mpeg4", "-an", "-y", pending}, true);
        job->setPostJobAction(new ProxyFinalizePostJobAction(m_clip, pending));
        JobQueue::singleton().add(job);
        QVERIFY(waitForEnd(job));
        QVERIFY(QFile::exists(path("proxies/c0ffee.mp4")));
        QCOMPARE(modified(path("proxies/c0ffee.mp4")), modified(m_clip));
        // The job's cleanup concerns the pending name only. The file already renamed to its final
        // name must still be there afterwards.
        JobQueue::singleton().cleanup();
        QVERIFY(QFile::exists(path("proxies/c0ffee.mp4")));
    }

    void ffprobeTextShowsPlainColons_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("shown");
        // In the C++ literal the text is a single backslash before the colon, and only that pair
        // is turned into a plain colon.
        QTest::newRow("escaped colon") << "TAG:time=00\\:01" << "TAG:time=00:01";
        // Backslashes before other characters come through unchanged, including the one before the
        // letter n.
        QTest::newRow("other backslash") << "path=C\\\\dir\\n" << "path=C\\\\dir\\n";
    }

    void ffprobeTextShowsPlainColons()
    {
        QFETCH(QString, output);
        QFETCH(QString, shown);
        QCOMPARE(FfprobeJob::readableText(output), shown);
    }

    void failedProbeDeletesItself()
    {
        // This job is started directly, not through the queue, and the guarded pointer shows when
        // it has deleted itself.
        QPointer<FfprobeJob> job = new FfprobeJob(path("missing.mp4"), {"-v", "quiet", path("missing.mp4")});
        QSignalSpy ended(job.data(), &AbstractJob::finished);
        job->start();
        QVERIFY(ended.wait(30000));
        QVERIFY(job->log().contains("Failed with exit code"));
        // The log can still be read right after the finished signal. The deletion comes later
        // through the event loop, so this check keeps processing events until the pointer is null.
        QTRY_VERIFY(!job);
    }
};

QTEST_MAIN(TestJobKinds)
#include "tst_jobkinds.moc"
