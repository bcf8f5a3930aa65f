/*
 * These tests put real melt children through the single job queue and check what comes out: status
 * text, log, signals, output files and /proc entries. Each queued job goes through one path: a
 * helper builds it around a small MLT document or an argument list, the queue takes it over, and
 * the test spins the event loop until the job reports its end. Because the queue is a singleton,
 * state left by one test reaches the next unless it is cleared. Order matters throughout: spies
 * and slots are connected before the event they watch, and a paused queue has to be resumed.
 */
#include <QtTest>
#include <QTemporaryDir>
#include <QUrl>
#include <signal.h>

#include "jobs/jobqueue.h"
#include "mltcontroller.h"
#include "jobs/meltjob.h"
#include "jobs/postjobaction.h"
#include "jobs/qimagejob.h"
#include "jobs/taskbarprogress.h"
#include "testsupport.h"

// The job queue running real melt children one at a time, and the melt job's
// command line, progress, failures, stop and clean-up.
class TestJobQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty until initTestCase has made the clip, so no document without noise may be built before
    // that.
    QString m_clip;

    // An MLT document that renders `frames` frames of the clip (or of noise) to target.
    QString document(const QString& target, int frames, bool noise = false) const
    {
        // The clip lasts 2 s at 25 fps, which is 50 frames. Renders of 100000 frames therefore ask
        // for noise, which needs no source file and keeps melt busy until the test ends it.
        const QString producer = noise ? "<property name=\"mlt_service\">noise</property>"
                                       : QString("<property name=\"mlt_service\">avformat</property>"
                                                 "<property name=\"resource\">%1</property>").arg(m_clip);
        // The out point is the last frame and not a count: 10 frames give in 0, out 9 and length
        // 10. The two strings go in through one arg call, so a percent sign with a digit inside a
        // path is not mistaken for a later placeholder.
        return QString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\">"
                       "<profile width=\"320\" height=\"240\" progressive=\"1\" sample_aspect_num=\"1\" "
                       "sample_aspect_den=\"1\" display_aspect_num=\"4\" display_aspect_den=\"3\" "
                       "frame_rate_num=\"25\" frame_rate_den=\"1\" colorspace=\"601\"/>"
                       "<producer id=\"p\" in=\"0\" out=\"%1\"><property name=\"length\">%2</property>%3</producer>"
                       "<consumer mlt_service=\"avformat\" target=\"%4\" vcodec=\"mpeg4\" an=\"1\"/></mlt>")
            .arg(frames - 1).arg(frames).arg(producer, target.toHtmlEscaped());
    }

    // Callers hand the job to the queue and do not delete it. The name becomes the output file in
    // the shared folder, so two tests using the same name would write to the same file. The 25 and
    // 1 repeat the frame rate in the document.
    MeltJob* meltJob(const QString& name, int frames, bool noise = false) const
    {
        const QString target = m_dir.filePath(name + ".mp4");
        return new MeltJob(target, document(target, frames, noise), 25, 1);
    }

    static QString status(AbstractJob* job) { return job->standardItem()->text(); }

    // The spy sees only signals sent after this call. That is enough straight after an add,
    // because the end of a job is reported from the event loop, which runs only inside the wait.
    // For a job that has already ended it waits the full timeout and returns false.
    static bool waitForEnd(AbstractJob* job, int timeoutMs = 60000)
    {
        QSignalSpy spy(job, &AbstractJob::finished);
        return spy.wait(timeoutMs);
    }

    // Works on Linux only, as it reads the entry of a live process, for example /proc/1234/stat.
    static QByteArray procFile(qint64 pid, const char* name)
    {
        return TestSupport::readFile(QString("/proc/%1/%2").arg(pid).arg(name));
    }

    // The nice value of a process, the 19th field of its stat line.
    static int niceOf(qint64 pid)
    {
        // The second field is the program name in parentheses, and it may itself hold spaces or
        // parentheses. Cutting after the last closing one makes the split reliable: the state,
        // field 3, lands at index 0, so field 19 is index 16. If nothing could be read, the result
        // is 0.
        const QByteArray stat = procFile(pid, "stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(16).toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        m_clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0, "320x240", "25", false);
        QVERIFY(!m_clip.isEmpty());
        TaskbarProgress::instance()->setProgress(40);
        QVERIFY2(!TaskbarProgress::instance()->isVisible(), "no progress is shown before a window is given");
    }

    // Runs after each test and each data row, also when a check failed and returned early. Without
    // it a long render left in the singleton queue would hold up the jobs of the next test.
    void cleanup() { JobQueue::singleton().cleanup(); }

    void jobsRunOneAtATimeAndRowsEndWithTheirElapsedTime()
    {
        JobQueue& queue = JobQueue::singleton();
        // The window lives only as long as this function, while the progress object is a
        // singleton, so the two are parted again at the end.
        QWidget window;
        TaskbarProgress::instance()->setParentWindow(&window);
        // Start and end of each child in milliseconds of the shared clock; the end is -1 until the
        // job reports it.
        QList<QPair<qint64, qint64>> lifetimes;
        QElapsedTimer clock;
        clock.start();
        QStringList texts;
        // Context object for the slot below. It is declared after the list, so it is destroyed
        // first and the connection goes before the list the slot writes to.
        QObject watcher;
        connect(&queue, &QStandardItemModel::dataChanged, &watcher, [&](const QModelIndex& index) {
            // Only the first job's status is recorded, which gives one clean sequence from the
            // first percentage to the last.
            if (index.column() == JobQueue::StatusColumn && index.row() == 0)
                texts << index.data().toString();
        });
        QList<AbstractJob*> jobs;
        QObject listening; // the queue's jobs outlive this function
        for (int i = 0; i < 3; ++i) {
            AbstractJob* job = meltJob(QString("out%1").arg(i), 50);
            // Connected before the job joins the queue, so that the start of the first one cannot
            // be missed.
            connect(job, &QProcess::started, &listening,
                    [&lifetimes, &clock] { lifetimes.append({clock.elapsed(), -1}); });
            connect(job, &AbstractJob::finished, &listening,
                    [&lifetimes, &clock] { lifetimes.last().second = clock.elapsed(); });
            jobs << queue.add(job);
        }
        // No event has been handled since the adds, so the first job cannot have ended yet and the
        // other two must still be waiting.
        QCOMPARE(status(jobs[1]), QString("pending"));
        QCOMPARE(status(jobs[2]), QString("pending"));
        QVERIFY(queue.hasIncomplete());
        // The jobs run in the order they were added, so the end of the last one means that all
        // three are done.
        QVERIFY(waitForEnd(jobs[2]));
        QCOMPARE(lifetimes.size(), 3);
        // Equal times are accepted, because the next child may start in the same millisecond in
        // which the previous one ended.
        for (int i = 1; i < 3; ++i)
            QVERIFY2(lifetimes[i].first >= lifetimes[i - 1].second, "children overlap");
        const QRegularExpression elapsed("^\\d\\d:\\d\\d:\\d\\d$");
        for (AbstractJob* job : jobs) {
            QVERIFY2(elapsed.match(status(job)).hasMatch(), qPrintable(status(job)));
            QCOMPARE(job->standardItem()->toolTip(), QString("Elapsed Hours:Minutes:Seconds"));
            QVERIFY(job->log().endsWith(QString("Completed successfully in %1\n").arg(status(job))));
        }
        // An ended job's time stays what its log says.
        const QTime ended = jobs[2]->totalTime();
        // More than a second passes, so a clock that was still running would show even if it
        // counted in whole seconds.
        QElapsedTimer later;
        later.start();
        (void)QTest::qWaitFor([&later] { return later.elapsed() > 1100; });
        QCOMPARE(jobs[2]->totalTime(), ended);
        // The first text comes before there is an estimate, hence the dashes; at 100 percent the
        // remaining time is zero.
        QCOMPARE(texts.first(), QString("0% (--:--:--)"));
        QVERIFY(texts.contains("100% (00:00:00)"));
        QVERIFY(!queue.hasIncomplete());
        QVERIFY2(!TaskbarProgress::instance()->isVisible(), "the end of a job hides the progress");
        TaskbarProgress::instance()->setParentWindow(nullptr);
    }

    void meltRunsWithTheLoggedCommandAtLowPriority()
    {
        // Must exist before the job starts, because the command line is logged at the start.
        TestSupport::LogRecorder recorder;
        // Long enough to be read while it runs: an ended child's environment reads empty.
        auto* job = meltJob("command", 100000, true);
        QByteArray environment;
        // Stays -1 until the slot on the start signal has read the real value, which is what the
        // first wait below looks for.
        int nice = -1;
        QObject listening; // the queue's job outlives this function
        connect(job, &QProcess::started, &listening, [&] { nice = niceOf(job->processId()); });
        JobQueue::singleton().add(job);
        QTRY_VERIFY(nice != -1);
        // Right after the exec the new program's environment may not be in place yet.
        QTRY_VERIFY(!(environment = procFile(job->processId(), "environ")).isEmpty());
        // The 100000 frames only served to keep the child alive while its /proc entries were read.
        job->stop();
        QVERIFY(waitForEnd(job));
        const QString melt = QStandardPaths::findExecutable("melt");
        // The document's path is percent-encoded as a whole: /tmp/a b would become %2Ftmp%2Fa%20b.
        // No space, colon or slash is left after the xml: prefix, which the check further down
        // confirms by skipping those four characters.
        const QString expected = melt + " -verbose -progress2 -abort xml:"
                                 + QString::fromLatin1(QUrl::toPercentEncoding(job->xmlPath()));
        QVERIFY2(recorder.messages().contains(expected), qPrintable(recorder.messages().join('\n')));
        QVERIFY(!expected.mid(expected.indexOf("xml:") + 4).contains(QRegularExpression("[ :/]")));
        // Entries in a process's environ file are separated by zero bytes, so whole entries are
        // compared and not just parts of them.
        QVERIFY(environment.split('\0').contains("QT_AUTO_SCREEN_SCALE_FACTOR=1"));
        QVERIFY(environment.split('\0').contains("QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough"));
        QCOMPARE(nice, 10);
    }

    // The jobs here live on the stack and are neither queued nor started; only what they would run
    // is looked at.
    void argumentsFollowTheFlags()
    {
        const QString target = m_dir.filePath("flags.mp4");
        MeltJob xml(target, document(target, 10), 25, 1);
        xml.setUseMultiConsumer(true);
        QVERIFY(xml.arguments().last().endsWith("?multi:1"));
        QCOMPARE(xml.xmlString(), document(target, 10));
        // The same flag has no effect on a job made from arguments: the three fixed options come
        // first, the given arguments follow unchanged, and no multi suffix is added.
        MeltJob args(target, QStringList {"color:red", "out=1"}, 25, 1);
        args.setUseMultiConsumer(true);
        QCOMPARE(args.arguments(), (QStringList {"-verbose", "-progress2", "-abort", "color:red", "out=1"}));
        QCOMPARE(args.successActions().size(), 2);
        QVERIFY(args.standardActions().isEmpty());
        const QString path = xml.xmlPath();
        QVERIFY(QFile::exists(path));
        { MeltJob gone(target, document(target, 10), 25, 1); QVERIFY(QFile::exists(gone.xmlPath())); }
    }

    void failuresEndTheJobAndTheNextOneStarts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logEnd");
        QTest::newRow("non-zero exit") << "exit" << "Failed with exit code 1\n";
        QTest::newRow("empty document") << "empty" << "Error: the job XML is empty!\n";
        // This is the system's own message for ENOENT, not a text of the job.
        QTest::newRow("missing program") << "missing" << "No such file or directory\n";
    }

    void failuresEndTheJobAndTheNextOneStarts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logEnd);
        JobQueue& queue = JobQueue::singleton();
        AbstractJob* failing = nullptr;
        // The consumer's target lies in a folder that does not exist, so melt itself starts but
        // exits with an error.
        if (kind == "exit")
            failing = new MeltJob("/nonexistent/out.mp4", QStringList {"color:red", "out=5", "-consumer",
                                                                       "avformat:/nonexistent/out.mp4"}, 25, 1);
        else
            failing = new MeltJob(m_dir.filePath("empty.mp4"), QString(), 25, 1);
        const QByteArray path = qgetenv("PATH");
        // The temporary folder holds no melt, so the program cannot be found there. The real PATH
        // is put back right after the add, because the idle queue starts the job inside that call
        // and the following job needs the real melt.
        if (kind == "missing") {
            failing = meltJob("missing", 10);
            qputenv("PATH", m_dir.path().toUtf8());
        }
        QSignalSpy ended(failing, &AbstractJob::finished);
        queue.add(failing);
        qputenv("PATH", path);
        // Code that connects or makes a spy only after the add, as waitForEnd does, relies on the
        // report coming later from the event loop.
        QVERIFY2(ended.isEmpty(), "a failure is not reported from inside start");
        AbstractJob* next = queue.add(meltJob("next" + kind, 10));
        QVERIFY(ended.wait(60000));
        // The second argument of the signal tells whether the job succeeded.
        QCOMPARE(ended.first().at(1).toBool(), false);
        QVERIFY(failing->ran());
        QVERIFY2(failing->log().endsWith(logEnd), qPrintable(failing->log().right(200)));
        // The status is the word, a space and a reason. Here the reason is empty, so the trailing
        // space remains.
        QCOMPARE(status(failing), QString("failed "));
        QVERIFY(waitForEnd(next));
        QCOMPARE(next->standardItem()->toolTip(), QString("Elapsed Hours:Minutes:Seconds"));
    }

    // A melt that has not begun rendering after a while, one thread and no processor time
    // (here: blocked opening its document, a pipe no one writes), is started once more.
    void meltThatNeverBeginsRenderingIsStartedOnceMore()
    {
        const QString target = m_dir.filePath("late.mp4");
        const QString path = m_dir.filePath("late.mlt");
        // Opening a named pipe for reading blocks until some process opens it for writing, which
        // keeps the first melt stuck before its first frame.
        QVERIFY(!TestSupport::makePipe(path).isEmpty());
        auto* job = new MeltJob(target, QStringList {"xml:" + path, "-consumer", "avformat:" + target,
                                                     "vcodec=mpeg4", "an=1"}, 25, 1);
        QSignalSpy started(job, &QProcess::started);
        QSignalSpy ended(job, &AbstractJob::finished);
        // Before the next melt starts, the document becomes a file it can read.
        connect(job, &QProcess::stateChanged, job, [&, this](QProcess::ProcessState state) {
            // A pipe is not a regular file, so the condition holds after the first run and no
            // longer after the second. The direct connection makes the swap happen inside the
            // state change, before the job can launch melt again.
            if (state == QProcess::NotRunning && !QFileInfo(path).isFile()) {
                // The pipe has to go first: opening it for writing would block this test in turn,
                // as no reader is left.
                QFile::remove(path);
                TestSupport::writeFile(path, document(target, 10).toUtf8());
            }
        }, Qt::DirectConnection);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.first().at(1).toBool(), true);
        // The run that was given up is not reported: there are two starts but a single end, and
        // that end is a success.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(started.count(), 2);
        QVERIFY2(job->log().contains("melt has not begun rendering after 10 s: running it once more"),
                 qPrintable(job->log().right(500)));
        QCOMPARE(TestSupport::ffprobeStream(target, "video").value("nb_read_frames").toString(), QString("10"));
    }

    void meltThatEndsHavingWrittenNothingIsStartedOnceMore_data()
    {
        QTest::addColumn<bool>("secondRenders");
        QTest::newRow("the second run renders") << true;
        QTest::newRow("the second run writes nothing too") << false;
    }
    void meltThatEndsHavingWrittenNothingIsStartedOnceMore()
    {
        QFETCH(bool, secondRenders);
        // The flag is inserted as a number, giving empty-1 and empty-0, so neither row finds the
        // document or output of the other.
        const QString target = m_dir.filePath(QString("empty-%1.mp4").arg(secondRenders));
        const QString path = m_dir.filePath(QString("empty-%1.mlt").arg(secondRenders));
        // A document melt cannot load: melt ends with 0, leaving the empty file as it was.
        TestSupport::writeFile(target, QByteArray());
        auto* job = new MeltJob(target, QStringList {"xml:" + path, "-consumer", "avformat:" + target,
                                                     "vcodec=mpeg4", "an=1"}, 25, 1);
        QSignalSpy started(job, &QProcess::started);
        QSignalSpy ended(job, &AbstractJob::finished);
        connect(job, &QProcess::stateChanged, job, [&, this](QProcess::ProcessState state) {
            // The document appears after the first run and only in the row whose second run should
            // render. In the other row it never exists, so both runs leave the output empty.
            if (secondRenders && state == QProcess::NotRunning && !QFileInfo::exists(path))
                TestSupport::writeFile(path, document(target, 10).toUtf8());
        }, Qt::DirectConnection);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(1).toBool(), secondRenders);
        // Two starts in both rows: a second run without output is not followed by a third.
        QCOMPARE(started.count(), 2);
        QVERIFY2(job->log().contains("melt ended having written nothing to " + QFileInfo(target).fileName()
                                     + ": running it once more"),
                 qPrintable(job->log().right(500)));
        if (secondRenders)
            QCOMPARE(TestSupport::ffprobeStream(target, "video").value("nb_read_frames").toString(), QString("10"));
        else
            QVERIFY2(job->log().contains("melt wrote nothing to " + target), qPrintable(job->log().right(500)));
    }

    void stopReportsStoppedAndSkipsThePostJobAction()
    {
        const QString pending = m_dir.filePath("stop.pending.mp4");
        // Creates an empty file and closes it again at the end of the statement; its survival is
        // the sign that the post-job action was skipped.
        QFile(pending).open(QIODevice::WriteOnly);
        auto* job = meltJob("stop", 100000, true);
        job->setPostJobAction(new ProxyFinalizePostJobAction(m_clip, pending));
        QSignalSpy progress(job, &AbstractJob::progressUpdated);
        JobQueue::singleton().add(job);
        // Waits until melt is really rendering, so that the stop interrupts work in progress and
        // not a start.
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() > 1, 60000);
        job->stop();
        QVERIFY(waitForEnd(job));
        QCOMPARE(status(job), QString("stopped"));
        QVERIFY(job->log().contains(QRegularExpression("Stopped by user at \\d\\d:\\d\\d:\\d\\d\n$")));
        QVERIFY2(QFile::exists(pending), "the post-job action did not run");
    }

    void restartSoonAfterStopKeepsTheNewRun()
    {
        auto* job = meltJob("restart", 100000, true);
        JobQueue::singleton().add(job);
        QTRY_VERIFY_WITH_TIMEOUT(job->state() == QProcess::Running, 30000);
        job->stop();
        QVERIFY(waitForEnd(job));
        // The job is started directly, not through the queue, though it still has its row there.
        job->start();
        QVERIFY(job->waitForStarted(30000));
        // Made after the restart, so the end of the first run is not counted. The wait keeps the
        // event loop going, which is what lets a leftover timer fire.
        QSignalSpy ended(job, &AbstractJob::finished);
        QVERIFY2(!ended.wait(2500), "the first stop's kill timer must not end the new run");
        // The new run has far too many frames to end by itself; the cleanup after the test ends
        // it.
        QCOMPARE(job->state(), QProcess::Running);
    }

    void crashReportsThePositionReached()
    {
        auto* job = meltJob("crash", 100000, true);
        QSignalSpy ended(job, &AbstractJob::finished);
        QSignalSpy progress(job, &AbstractJob::progressUpdated);
        JobQueue::singleton().add(job);
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() > 1, 60000);
        const qint64 pid = job->processId();
        // A pid of 0 would make kill signal the whole process group, this test included.
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGSEGV);
        // A crash sends the end signal twice, and the second one carries the reason as its third
        // argument.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
        // Where it was and how it ended.
        const QString reason = ended.at(1).at(2).toString();
        // The reason opens with a timecode such as 00:00:12:05, where the last separator may be a
        // semicolon, the usual mark of drop-frame counting. Signal 11 is SIGSEGV on Linux.
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d: melt crashed with signal 11 ").match(reason).hasMatch(),
                 qPrintable(reason));
        QCOMPARE(status(job), "failed " + reason);
    }

    void remainingTimeShowsFromThreePercent_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("1 %") << 1 << "^1% \\(--:--:--\\)$";
        QTest::newRow("2 %") << 2 << "^2% \\(--:--:--\\)$";
        QTest::newRow("3 %") << 3 << "^3% \\(\\d\\d:\\d\\d:\\d\\d\\)$";
    }

    void remainingTimeShowsFromThreePercent()
    {
        QFETCH(int, percent);
        QFETCH(QString, pattern);
        JobQueue& queue = JobQueue::singleton();
        // With the queue paused the job can be seen as pending. Resuming starts it at once, and as
        // it has no document it fails, but that is reported only from the event loop. In between
        // the test sends the progress signal itself, so the percentage is exact and no render is
        // needed.
        queue.pause();
        AbstractJob* job = queue.add(new MeltJob(m_dir.filePath("estimate.mp4"), QString(), 25, 1));
        QCOMPARE(status(job), QString("pending"));
        queue.resume();
        QVERIFY(job->ran());
        emit job->progressUpdated(job->standardItem(), percent);
        QVERIFY2(QRegularExpression(pattern).match(status(job)).hasMatch(), qPrintable(status(job)));
        // The failure still has to arrive, so that it does not fall into the next row's run.
        QVERIFY(waitForEnd(job));
    }

    void removeFinishedKeepsPendingAndRunningJobsInOrder()
    {
        JobQueue& queue = JobQueue::singleton();
        queue.pause();
        QList<QPointer<AbstractJob>> jobs;
        // While the queue is paused only jobs started by hand run. Jobs 0 and 2 end, 1 stays
        // pending and 3 is a long render still running, so the finished rows alternate with those
        // to be kept.
        for (int i = 0; i < 4; ++i)
            jobs << queue.add(meltJob(QString("row%1").arg(i), i == 3 ? 100000 : 10, i == 3));
        for (int i : {0, 2}) {
            jobs[i]->start();
            QVERIFY(waitForEnd(jobs[i]));
        }
        jobs[3]->start();
        QVERIFY(jobs[3]->waitForStarted(30000));
        queue.removeFinished();
        // A deferred delete takes effect only when its event is delivered; after this the guarded
        // pointers of the two removed jobs are null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!jobs[0] && !jobs[2]);
        QCOMPARE(queue.jobs(), (QList<AbstractJob*> {jobs[1], jobs[3]}));
        QCOMPARE(queue.rowCount(), 2);
        QCOMPARE(queue.item(0, JobQueue::LabelColumn)->text(), jobs[1]->label());
        QCOMPARE(queue.item(1, JobQueue::LabelColumn)->text(), jobs[3]->label());
        // The pause belongs to the singleton queue and would otherwise stay in force after this
        // test.
        queue.resume();
    }

    void removeFinishedSparesAnImageJobUntilItsResultArrives()
    {
        JobQueue& queue = JobQueue::singleton();
        const QString image = TestSupport::makeImage(m_dir.filePath("still.png"));
        QPointer<AbstractJob> job = queue.add(new QImageJob(m_dir.filePath("still.jpg"), image, 120));
        // No event has been handled since the add, so the job's result cannot have been reported
        // and its row must stay.
        queue.removeFinished();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(job);
        QVERIFY(waitForEnd(job));
        QCOMPARE(queue.jobs(), QList<AbstractJob*> {job});
    }

    void removingTheRunningJobStartsTheNext()
    {
        JobQueue& queue = JobQueue::singleton();
        QPointer<AbstractJob> first = queue.add(meltJob("removed", 100000, true));
        AbstractJob* second = queue.add(meltJob("afterRemoved", 10));
        QVERIFY(first->waitForStarted(30000));
        const qint64 pid = first->processId();
        queue.remove(queue.index(0, 0));
        // A child that has exited but has not been waited for still has its /proc entry. As no
        // event loop has run, the removal must have ended the child and collected it before
        // returning.
        QVERIFY2(!QFileInfo::exists(QString("/proc/%1").arg(pid)), "the removed job's child is gone");
        // The next job is started within the same call, too.
        QVERIFY(second->ran());
        QVERIFY(waitForEnd(second));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    }

    void cleanupLeavesNoChildBehind()
    {
        JobQueue& queue = JobQueue::singleton();
        QPointer<AbstractJob> job = queue.add(meltJob("quit", 100000, true));
        queue.add(meltJob("quitPending", 10));
        QVERIFY(job->waitForStarted(30000));
        const qint64 pid = job->processId();
        queue.cleanup();
        // Unlike a removal, the clean-up destroys the jobs before it returns, so no deferred
        // delete has to be delivered first.
        QVERIFY(!job);
        QVERIFY(!QFileInfo::exists(QString("/proc/%1").arg(pid)));
        QCOMPARE(queue.rowCount(), 0);
        QVERIFY(!queue.hasIncomplete());
        // A second call must cope with an empty queue; the one after each test relies on that
        // here.
        queue.cleanup();
    }
};

// Provides the application object that the widget in the first test needs. The moc output is
// included below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestJobQueue)
#include "tst_jobqueue.moc"
