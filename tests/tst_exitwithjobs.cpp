/*
 * Closes the main window while a long melt render is running and follows both the questions asked
 * and the child process. Answers are armed before close() or requestRestart() is called, because
 * the box opens inside that call. The window and the job queue are singletons shared by the tests,
 * which run in the order they are declared, so the first test stops and removes its own job before
 * the second counts on a clean queue. The second test really shuts the window down and therefore
 * has to stay last.
 */
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

// Closing the window while a job runs: the question, and no child left behind.
class TestExitWithJobs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns at once; the text is written when the box appears, so the string pointed to must
    // still exist then.
    static void answer(QMessageBox::StandardButton button, QString* text)
    {
        TestSupport::answerNext<QMessageBox>([button, text](QMessageBox* box) {
            *text = box->text();
            box->button(button)->click();
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        MainWindow::singleton().show();
    }

    // Yes to the jobs question, then Cancel at the save question: the window and the job stay.
    void cancelledSaveQuestionKeepsTheJobRunning()
    {
        const QString target = m_dir.filePath("kept.mp4");
        // 100000 frames of noise keep melt busy far longer than the test takes.
        const QString xml = TestSupport::meltProject(m_dir.filePath("kept.mlt"), {"noise:", "out=100000"});
        const QString document = TestSupport::renderDocument(xml, target);
        // The QPointer turns null if the queue deletes the job, which a plain pointer would not
        // show.
        QPointer<AbstractJob> job = JobQueue::singleton().add(new MeltJob(target, document, 25, 1));
        QVERIFY(job->waitForStarted(30000));
        MainWindow::singleton().setWindowModified(true);

        QStringList questions;
        TestSupport::answerNext<QMessageBox>([&questions](QMessageBox* box) {
            questions << box->text();
            // Armed before Yes is clicked, since that click leads on to the save question.
            TestSupport::answerNext<QMessageBox>([&questions](QMessageBox* save) {
                questions << save->text();
                save->button(QMessageBox::Cancel)->click();
            });
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(!MainWindow::singleton().close());
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.at(1), QString("The project has been modified.\nDo you want to save your changes?"));
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QVERIFY2(job, "the job is still on the list");
        QCOMPARE(job->state(), QProcess::Running);
        QVERIFY(!job->stopped());
        QCOMPARE(JobQueue::singleton().jobs(), QList<AbstractJob*>({job.data()}));
        QCOMPARE(JobQueue::singleton().rowCount(), 1);

        MainWindow::singleton().setWindowModified(false);
        job->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!job->isActive(), 10000);
        JobQueue::singleton().removeFinished();
    }

    void closingAsksAndThenStopsTheRunningJob()
    {
        const QString target = m_dir.filePath("long.mp4");
        const QString xml = TestSupport::meltProject(m_dir.filePath("long.mlt"), {"noise:", "out=100000"});
        const QString document = TestSupport::renderDocument(xml, target);
        AbstractJob* job = JobQueue::singleton().add(new MeltJob(target, document, 25, 1));
        QVERIFY(job->waitForStarted(30000));
        // Taken while the child runs: once a process has ended, QProcess reports its id as 0.
        const QString proc = QString("/proc/%1").arg(job->processId());

        QString question;
        answer(QMessageBox::No, &question);
        QVERIFY(!MainWindow::singleton().close());
        QCOMPARE(question, QString("There are incomplete jobs.\nDo you want to still want to exit?"));
        QCOMPARE(job->state(), QProcess::Running);

        QSignalSpy shutDown(&MainWindow::singleton(), &MainWindow::aboutToShutDown);
        answer(QMessageBox::Yes, &question);
        // A restart takes the same way out as closing, including the question about jobs.
        MainWindow::singleton().requestRestart();
        QCOMPARE(shutDown.count(), 1);
        QVERIFY2(!QFileInfo::exists(proc), "no melt child is left");
        QVERIFY(JobQueue::singleton().jobs().isEmpty());
    }
};

QTEST_MAIN(TestExitWithJobs)
#include "tst_exitwithjobs.moc"
