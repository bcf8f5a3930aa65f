#include <QMessageBox>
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

    void closingAsksAndThenStopsTheRunningJob()
    {
        const QString target = m_dir.filePath("long.mp4");
        const QString xml = TestSupport::meltProject(m_dir.filePath("long.mlt"), {"noise:", "out=100000"});
        const QString document = TestSupport::renderDocument(xml, target);
        AbstractJob* job = JobQueue::singleton().add(new MeltJob(target, document, 25, 1));
        QVERIFY(job->waitForStarted(30000));
        const QString proc = QString("/proc/%1").arg(job->processId());

        QString question;
        answer(QMessageBox::No, &question);
        QVERIFY(!MainWindow::singleton().close());
        QCOMPARE(question, QString("There are incomplete jobs.\nDo you want to still want to exit?"));
        QCOMPARE(job->state(), QProcess::Running);

        QSignalSpy shutDown(&MainWindow::singleton(), &MainWindow::aboutToShutDown);
        answer(QMessageBox::Yes, &question);
        MainWindow::singleton().requestRestart();
        QCOMPARE(shutDown.count(), 1);
        QVERIFY2(!QFileInfo::exists(proc), "no melt child is left");
        QVERIFY(JobQueue::singleton().jobs().isEmpty());
    }
};

QTEST_MAIN(TestExitWithJobs)
#include "tst_exitwithjobs.moc"
