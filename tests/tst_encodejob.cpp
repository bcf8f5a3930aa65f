/*
 * Runs exports through the job queue with melt as a child process and checks what a user would
 * notice: the finished signal, the row's text, the job's log, the status bar and the file on disk.
 * The set-up builds one noise project in a temporary folder, and the tests render from it with
 * different consumer attributes. Signals sent to the child, a rewritten job document or a named
 * pipe bring about the ends that a plain render would not reach. Tests attach their handlers and
 * spies before they queue a job, so that no early signal is missed. The queue, the window and the
 * temporary folder are shared between tests, so file names and leftover messages matter.
 */
#include <QtTest>
#include <QDomDocument>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "jobs/encodejob.h"
#include "jobs/jobqueue.h"
#include "jobs/partialoutput.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

// The export job on real melt renders: a crashed render runs once more in the same
// row (without parallel processing when it had it), and every other end is final.
class TestEncodeJob : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled once in initTestCase and only read after that; renderDocument turns it into the
    // document of a single export.
    QString m_project;

    // An export of the noise project to name.mp4 with the consumer's real_time.
    EncodeJob* exportJob(const QString& name, int realTime) const
    {
        // The name decides the output path, so two exports with the same name write to the same
        // file in the shared folder.
        const QString target = m_dir.filePath(name + ".mp4");
        const QString attributes = QString("vcodec=\"mpeg4\" an=\"1\" real_time=\"%1\"").arg(realTime);
        return new EncodeJob(target, TestSupport::renderDocument(m_project, target, attributes), 25, 1);
    }

    // Crashes the melt child once its run has shown progress, for as many runs as asked.
    static void crashRuns(AbstractJob* job, int runs)
    {
        // Both values live on the heap because the handler below runs long after this function has
        // returned, and its copies of the pointers must see the same state from one signal to the
        // next.
        auto* crashed = new int(0);
        auto* armed = new bool(true);
        // A progress of 0 marks a new run and arms the trigger; the next higher value fires it, so
        // one run gets one signal. With runs = 1, the first run goes 0, 4 and is killed, then the
        // second goes 0, 4 and is left alone because the count has reached 1. The test for a
        // positive process id matters: kill with 0 would signal the test's own process group.
        connect(job, &AbstractJob::progressUpdated, job, [job, runs, crashed, armed](QStandardItem*, int percent) {
            if (percent == 0) {
                *armed = true;
            } else if (*armed && *crashed < runs && job->processId() > 0) {
                *armed = false;
                ++*crashed;
                ::kill(pid_t(job->processId()), SIGSEGV);
            }
        });
        // The state is freed together with the job, when no further progress signal can use it.
        connect(job, &QObject::destroyed, [crashed, armed] {
            delete crashed;
            delete armed;
        });
    }

    // Reads the document from disk, so it shows whether a retry has rewritten it. A consumer
    // without the attribute gives an empty string, and comparing with a one-entry list also proves
    // that there is a single consumer.
    static QStringList consumerRealTimes(EncodeJob* job)
    {
        QDomDocument document;
        document.setContent(TestSupport::readFile(job->xmlPath()));
        QStringList values;
        const QDomNodeList consumers = document.elementsByTagName("consumer");
        for (int i = 0; i < consumers.size(); ++i)
            values << consumers.at(i).toElement().attribute("real_time");
        return values;
    }

    static QString status(AbstractJob* job) { return job->standardItem()->text(); }

private slots:
    // A failed check here makes QtTest skip the test functions, which could not work without the
    // folder or the project.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        // The out point is inclusive and counts from zero, so frames 0 to 249 make 250 frames, the
        // number the finished exports are checked against.
        m_project = TestSupport::meltProject(m_dir.filePath("noise.mlt"), {"-profile", "quarter_pal", "noise:", "out=249"});
        QVERIFY(!m_project.isEmpty());
        MainWindow::singleton();
    }

    // QtTest calls this after each data row too. The first test expects exactly one row in the
    // queue on its second data row as well, so the previous job has to be gone by then.
    void cleanup() { JobQueue::singleton().cleanup(); }

    // Both rows must end with a real_time of -1: the retry turns -3 into -1, while a job that
    // already had -1 keeps it and gets the other message.
    void crashedRenderRunsAgainInTheSameRowAndCompletes_data()
    {
        QTest::addColumn<int>("realTime");
        QTest::addColumn<QString>("retry");
        QTest::newRow("parallel processing") << -3 << "Export job failed; trying again without Parallel processing.";
        QTest::newRow("one thread") << -1 << "Export job crashed; trying it once more.";
    }

    void crashedRenderRunsAgainInTheSameRowAndCompletes()
    {
        QFETCH(int, realTime);
        QFETCH(QString, retry);
        EncodeJob* job = exportJob(QString("retried%1").arg(realTime), realTime);
        crashRuns(job, 1);
        QList<int> percents;
        connect(job, &AbstractJob::progressUpdated, job, [&percents](QStandardItem*, int p) { percents << p; });
        QSignalSpy messages(MainWindow::singleton().statusBar(), &QStatusBar::messageChanged);
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        // The crashed first run must not be reported as an end, so one signal covers both runs and
        // its success flag is that of the second.
        QCOMPARE(ended.count(), 1);
        QVERIFY2(ended.first().at(1).toBool(), qPrintable(job->log()));
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        // Each run starts from 0: the job says so, and melt may too when its first frames are slow.
        QVERIFY2(percents.count(0) >= 2, qPrintable(QString::number(percents.count(0))));
        QCOMPARE(percents.last(), 100);
        QVERIFY(messages.contains({retry}));
        QCOMPARE(consumerRealTimes(job), QStringList {"-1"});
        // The program's own limit of decoder threads stays out of the export.
        if (Mlt::Controller::limitsDecoderThreads())
            QVERIFY(!job->processEnvironment().contains("MLT_AVFORMAT_THREADS"));
        const QString log = job->log();
        QCOMPARE(log.count("Failed with exit code"), 1);
        // The log keeps the first crash's signal and position.
        const QString crash = QString("melt crashed with signal %1 (%2) at ").arg(SIGSEGV).arg(strsignal(SIGSEGV));
        // The three lines must follow each other directly in the log, and the exit code shown for
        // a crash is the signal's number.
        const QString expected = QString("Failed with exit code %1\n%2\n%3").arg(SIGSEGV).arg(retry, crash);
        // The fixed part is escaped because it holds dots and parentheses. The time code may have
        // a colon or a semicolon before its frames.
        QVERIFY2(QRegularExpression(QRegularExpression::escape(expected) + "\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d\n")
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
        // After a success the row's text is the duration, and the same text has to close the log.
        QVERIFY(log.endsWith(QString("Completed successfully in %1\n").arg(status(job))));
        // With count_frames, ffprobe decodes the stream and counts what it gets instead of relying
        // on the header; the csv option leaves the bare number. The job's object name serves as
        // the output path.
        const auto frames = TestSupport::run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                                         job->objectName()});
        QCOMPARE(frames.out.trimmed(), QByteArray("250"));
    }

    void secondCrashEndsTheJobFailedWithItsPosition_data()
    {
        QTest::addColumn<int>("realTime");
        QTest::newRow("parallel processing") << -3;
        QTest::newRow("one thread") << -1;
    }

    void secondCrashEndsTheJobFailedWithItsPosition()
    {
        QFETCH(int, realTime);
        EncodeJob* job = exportJob(QString("twice%1").arg(realTime), realTime);
        crashRuns(job, 2);
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        // A final crash is expected to give two finished signals, so the count is polled; a plain
        // wait would return at the first one.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 120000);
        // The row says where and how it ended: the signal, not only "failed".
        const QString reason = ended.last().at(2).toString();
        const QString crash = QString("melt crashed with signal %1 (%2)").arg(SIGSEGV).arg(strsignal(SIGSEGV));
        // The anchors make the reason exactly a time code, a colon and the crash text, such as
        // "00:00:02:10: melt crashed with signal" and so on.
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d: " + QRegularExpression::escape(crash) + "$")
                     .match(reason)
                     .hasMatch(),
                 qPrintable(reason));
        QCOMPARE(status(job), "failed " + reason);
        // Both crashes are in the log, each with its position.
        QCOMPARE(job->log().count(crash + " at "), 2);
        QCOMPARE(consumerRealTimes(job), QStringList {"-1"});
        // The first crash adds one such line, as in the test above, and the final one adds two: 1
        // + 2 = 3.
        QCOMPARE(job->log().count("Failed with exit code"), 3);
        // Both retry messages contain this fragment, so one match means one retry, whichever
        // message was used.
        QCOMPARE(job->log().count("; trying "), 1);
    }

    // Once DV's encoder cannot open at a size DV does not have, every thread of melt's
    // parallel consumer waits for ever: the job fails within the bound, saying why,
    // and the next job runs.
    void exportThatMakesNoProgressFailsAndTheQueueGoesOn()
    {
        qputenv("QOVRA_JOB_STALL_SECONDS", "3");
        // The check macros return from the function when they fail, so only a guard brings the
        // variable back on every path; otherwise later jobs would run with the 3 second bound.
        auto restore = qScopeGuard([] { qunsetenv("QOVRA_JOB_STALL_SECONDS"); });
        const QString target = m_dir.filePath("hung.dv");
        const QString dv = "f=\"dv\" vcodec=\"dvvideo\" pix_fmt=\"yuv411p\" acodec=\"pcm_s16le\" real_time=\"-1\"";
        auto* hung = new EncodeJob(target, TestSupport::renderDocument(m_project, target, dv), 25, 1);
        hung->setUseMultiConsumer(true);
        EncodeJob* next = exportJob("after hung", -1);
        QSignalSpy hungEnded(hung, &AbstractJob::finished);
        QSignalSpy nextEnded(next, &AbstractJob::finished);
        JobQueue::singleton().add(hung);
        JobQueue::singleton().add(next);
        QVERIFY2(hungEnded.wait(90000), "the hung export never ended");
        QCOMPARE(hungEnded.first().at(1).toBool(), false);
        // The 3 in this text comes from the variable set above, so the two must be changed
        // together.
        const QString reason = "melt made no progress for 3 s, using no processor time and writing nothing: it was ended";
        QCOMPARE(hungEnded.first().at(2).toString(), reason);
        QCOMPARE(status(hung), "failed " + reason);
        QVERIFY(hung->log().contains("Failed: " + reason));
        QVERIFY(nextEnded.wait(120000));
        QVERIFY(nextEnded.first().at(1).toBool());
    }

    void exportThatEndsHavingWrittenNothingIsStartedOnceMore_data()
    {
        QTest::addColumn<bool>("secondRenders");
        QTest::newRow("the second run renders") << true;
        QTest::newRow("the second run writes nothing too") << false;
    }

    // melt can end well before its consumer wrote a frame, leaving the export's file empty;
    // here its first run cannot read the document, prints its usage and ends with 0.
    void exportThatEndsHavingWrittenNothingIsStartedOnceMore()
    {
        QFETCH(bool, secondRenders);
        const QString target = m_dir.filePath(QString("empty %1.mp4").arg(secondRenders));
        const QString partial = PartialOutput::nameFor(target);
        // The document names the partial file as its target while the job is given the final one,
        // and setPartialOutput tells the job of the difference.
        const QByteArray document
            = TestSupport::renderDocument(m_project, partial, "vcodec=\"mpeg4\" an=\"1\" real_time=\"-1\"").toUtf8();
        auto* job = new EncodeJob(target, QString::fromUtf8(document), 25, 1);
        job->setPartialOutput(partial);
        // The empty file stands for what a consumer leaves when it ends before its first frame.
        // The job's document is then overwritten, which has to happen after the job is built and
        // before it is queued.
        TestSupport::writeFile(partial, QByteArray());
        TestSupport::writeFile(job->xmlPath(), "not a document");
        // Before the job looks at the ended run, its document becomes one melt reads.
        connect(job, &QProcess::stateChanged, job, [job, secondRenders, document](QProcess::ProcessState state) {
            if (secondRenders && state == QProcess::NotRunning)
                TestSupport::writeFile(job->xmlPath(), document);
        }, Qt::DirectConnection);
        QSignalSpy started(job, &QProcess::started);
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.count(), 1);
        QVERIFY2(ended.first().at(1).toBool() == secondRenders, qPrintable(job->log().right(1000)));
        // The process starts are counted apart from the job's finished signal: two runs, yet one
        // reported end.
        QCOMPARE(started.count(), 2);
        QVERIFY2(job->log().contains("melt ended having written nothing to " + QFileInfo(partial).fileName()
                                     + ": running it once more"),
                 qPrintable(job->log().right(1000)));
        // The partial file must be gone after either outcome; on success its frames are found
        // under the final name.
        QVERIFY(!QFileInfo::exists(partial));
        if (secondRenders) {
            QCOMPARE(TestSupport::ffprobeStream(target, "video").value("nb_read_frames").toString(), QString("250"));
        } else {
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY2(job->log().contains("Export failed: the output file is empty"), qPrintable(job->log().right(1000)));
        }
    }

    void otherEndsAreNotRetried_data()
    {
        QTest::addColumn<int>("realTime");
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<QString>("statusPattern");
        QTest::addColumn<int>("failureLines");
        QTest::addColumn<int>("signal");
        QTest::newRow("crash after stop") << -3 << true << "^stopped$" << 0 << SIGSEGV;
        QTest::newRow("crash after stop, one thread") << -1 << true << "^stopped$" << 0 << SIGSEGV;
        // A kill signal is final at once even though the job was not stopped, unlike the
        // segmentation fault in the earlier tests. Its two failure lines are those of one final
        // crash.
        QTest::newRow("killed from outside") << -1 << false << "^failed \\d\\d:.*signal 9 " << 2 << SIGKILL;
    }

    void otherEndsAreNotRetried()
    {
        QFETCH(int, realTime);
        QFETCH(bool, stopFirst);
        QFETCH(QString, statusPattern);
        QFETCH(int, failureLines);
        QFETCH(int, signal);
        EncodeJob* job = exportJob(QString("final%1").arg(realTime), realTime);
        // The stopped check keeps later progress from signalling a job that was already stopped.
        // When stopFirst is set, the signal follows the stop directly, so the child dies by a
        // crash while the job is already stopping.
        connect(job, &AbstractJob::progressUpdated, job, [job, stopFirst, signal](QStandardItem*, int percent) {
            if (percent == 0 || job->processId() <= 0 || job->stopped())
                return;
            if (stopFirst)
                job->stop();
            ::kill(pid_t(job->processId()), signal);
        });
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        // Polled because the row's text may settle only after the first finished signal.
        QTRY_VERIFY(QRegularExpression(statusPattern).match(status(job)).hasMatch());
        QCOMPARE(job->log().count("Failed with exit code"), failureLines);
        QVERIFY(!job->log().contains("; trying "));
        // An unchanged real_time shows that no retry touched the document: the -3 row still has
        // -3.
        QCOMPARE(consumerRealTimes(job), QStringList {QString::number(realTime)});
    }

    void setEquirectangularWritesAMarkedCopyAndSaysSo_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << "exports/sphere.mp4" << "Successfully wrote sphere.mp4";
        QTest::newRow("unwritable folder") << "no such folder/sphere.mp4" << "An error occurred saving the projection.";
    }

    void setEquirectangularWritesAMarkedCopyAndSaysSo()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        // The dot inside the name checks that only the last suffix is dropped: "my film.final.mp4"
        // is suggested as "my film.final - ERP.mp4".
        EncodeJob* job = exportJob("my film.final", -1);
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        QVERIFY(ended.first().at(1).toBool());
        const QString exports = m_dir.filePath("exports");
        QVERIFY(QDir().mkpath(exports));
        KadrionSettings::singleton().setEncodePath(exports);
        QString folder;
        QString suggested;
        // The handler answers the file dialog that the action opens. It notes the folder, the
        // title and the suggested name first, because setText then replaces that name with the
        // row's target.
        TestSupport::ModalAnswers answers({}, [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(files && name);
            folder = files->directory().absolutePath();
            suggested = files->windowTitle() + '|' + name->text();
            name->setText(m_dir.filePath(target));
            dialog->done(QDialog::Accepted);
        });
        QSignalSpy messages(MainWindow::singleton().statusBar(), &QStatusBar::messageChanged);
        QAction* action = nullptr;
        for (QAction* candidate : job->successActions())
            action = candidate->text() == "Set Equirectangular..." ? candidate : action;
        QVERIFY(action);
        action->trigger();
        QCOMPARE(answers.otherDialogs, 1);
        QCOMPARE(folder, exports);
        QCOMPARE(suggested, QString("Set Equirectangular Projection|my film.final - ERP.mp4"));
        // The message can come after trigger has returned, since the copy is written off the
        // window's thread, so it is polled for.
        QTRY_VERIFY(messages.contains({message}));
        // The exports folder was made above, while "no such folder" does not exist, so the prefix
        // of the target tells which outcome to expect.
        const bool written = target.startsWith("exports");
        QCOMPARE(QFileInfo::exists(m_dir.filePath(target)), written);
        if (written)
            QVERIFY(TestSupport::readFile(m_dir.filePath(target)).contains("<GSpherical:ProjectionType>equirectangular"));
    }

    void aRunThatWritesAnotherFileFails_data()
    {
        QTest::addColumn<QString>("attributes");
        // The placeholder becomes the path of the other file. In the second row the attribute name
        // starts with a digit, which XML does not allow, so the whole document is malformed.
        QTest::newRow("another target") << QString("target=\"%1\" vcodec=\"mpeg4\" an=\"1\"");
        // melt cannot read the document, prints its usage and ends with 0.
        QTest::newRow("unreadable document") << QString("vcodec=\"mpeg4\" an=\"1\" 0.target=\"%1\"");
    }

    void aRunThatWritesAnotherFileFails()
    {
        QFETCH(QString, attributes);
        const QString chosen = m_dir.filePath(QString("chosen %1.mp4").arg(QTest::currentDataTag()));
        const QString other = m_dir.filePath("other.mp4");
        // The rows share this path, so a file left by an earlier one is removed first.
        QFile::remove(other);
        QString document = TestSupport::renderDocument(m_project, chosen, {});
        // This relies on renderDocument writing the target in exactly this form. If nothing
        // matched, melt would write the chosen file and the checks below would fail.
        document.replace(QString("target=\"%1\"").arg(chosen), attributes.arg(other));
        auto* job = new EncodeJob(chosen, document, 25, 1);
        QSignalSpy ended(job, &AbstractJob::finished);
        JobQueue::singleton().add(job);
        QVERIFY(ended.wait(120000));
        QVERIFY(!QFileInfo::exists(chosen));
        QCOMPARE(ended.first().at(1).toBool(), false);
        QVERIFY2(job->log().contains("melt wrote no output file " + chosen), qPrintable(job->log()));
    }

    void theWindowAnswersWhileTheProjectionIsWritten()
    {
        // A source that gives nothing until a writer comes: a reader on the window's
        // thread would hold the window that long.
        const QString fifo = m_dir.filePath("slow source.mp4");
        QCOMPARE(::mkfifo(qPrintable(fifo), 0600), 0);
        // This job is not queued; it only supplies its success actions, with the pipe as the
        // output they read from.
        EncodeJob job(fifo, "<mlt/>", 25, 1);
        TestSupport::ModalAnswers answers({}, [&](QDialog* dialog) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(m_dir.filePath("from pipe.mp4"));
            dialog->done(QDialog::Accepted);
        });
        // The bar tells only of a change: an earlier test may have left the same words there.
        MainWindow::singleton().statusBar()->clearMessage();
        QSignalSpy messages(MainWindow::singleton().statusBar(), &QStatusBar::messageChanged);
        // A non-blocking open for writing fails on a pipe until somebody has it open for reading,
        // so a successful open proves that the reader has come, and closing it gives that reader
        // its end of file. The tries last about 200 times 50 ms, or 10 s, after the first 3 s.
        std::thread writer([fifo] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            for (int tries = 0; tries < 200; ++tries) {
                const int fd = ::open(qPrintable(fifo), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        QAction* action = nullptr;
        for (QAction* candidate : job.successActions())
            action = candidate->text() == "Set Equirectangular..." ? candidate : action;
        QElapsedTimer timer;
        timer.start();
        action->trigger();
        // Taken before the join, which itself can wait for seconds. A reader on the window's
        // thread would be held for about 3 s, well over the 1000 ms allowed below.
        const qint64 held = timer.elapsed();
        // The join comes before any check, because a failing check returns and destroying a thread
        // that is still joinable ends the program.
        writer.join();
        QCOMPARE(answers.otherDialogs, 1);
        QVERIFY2(held < 1000, qPrintable(QString("the window waited %1 ms").arg(held)));
        // A pipe cannot be read as a box tree.
        QTRY_VERIFY(messages.contains({"An error occurred saving the projection."}));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("from pipe.mp4")));
    }

    // The folder comes from the second argument and only the base name from the output's path.
    void equirectangularCopyIsNamedAfterTheOutputInTheExportFolder()
    {
        QCOMPARE(EncodeJob::equirectangularName("/work/out/My Film.final.mp4", "/exports"),
                 QString("/exports/My Film.final - ERP.mp4"));
    }
};

// The macro supplies main with an application object, and the moc file is included because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestEncodeJob)
#include "tst_encodejob.moc"
