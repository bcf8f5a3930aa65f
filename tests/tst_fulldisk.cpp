#include "autosavefile.h"
#include "fileappender.h"
#include "dialogs/exportdialog.h"
#include "jobs/exportjobdocument.h"
#include "jobs/jobqueue.h"
#include "jobs/meltjob.h"
#include "jobs/outputwatch.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

#include <typeinfo>

#include <QDir>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

using TestSupport::mlt;
using TestSupport::window;

// The application data folder and the project on a small disk that fills up:
// what cannot be written is said, and nothing empty or partial is left behind.
// The disk is a tmpfs mounted for the test, so it needs root.
class TestFullDisk : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QDir::home().filePath("fulldisk-XXXXXX")};
    QString m_disk;
    QString m_video;
    bool m_mounted = false;

    QString filler() const { return QDir(m_disk).filePath("filler"); }

    // Takes every byte the disk has left.
    void fillDisk()
    {
        QFile file(filler());
        QVERIFY(file.open(QIODevice::Append));
        const QByteArray block(64 * 1024, 'x');
        while (file.write(block) == block.size() && file.flush()) {
        }
        file.close();
    }

    // Leaves this much room on the disk.
    void fillDiskBut(qint64 bytes)
    {
        fillDisk();
        QFile file(filler());
        QVERIFY(file.resize(qMax<qint64>(0, file.size() - bytes)));
    }

    // The melt processes this one started that have not ended.
    static QStringList meltChildren()
    {
        QStringList found;
        const QString parent = QString::number(QCoreApplication::applicationPid());
        const auto entries = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
        for (const QString& pid : entries) {
            QFile status(QString("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(status.readAll());
            if (text.startsWith("Name:\tmelt") && text.contains(QString("\nPPid:\t%1\n").arg(parent)))
                found << pid;
        }
        return found;
    }

    int autosaveFailures(const TestSupport::LogRecorder& log) const
    {
        static const QRegularExpression failure("failed to .*autosave file");
        return log.messages().filter(failure).size();
    }

    // The export onto the full disk, driven from the export window.
    void exportFillsTheDisk()
    {
        const QString video = TestSupport::makeVideo(m_dir.filePath("long.mp4"), 124.0);
        QVERIFY(!video.isEmpty());
        Mlt::Producer timeline(mlt().profile(), video.toUtf8().constData());
        QVERIFY(timeline.is_valid());
        KadrionSettings& settings = KadrionSettings::singleton();
        const QString folder = QDir(m_disk).filePath("exports");
        QVERIFY(QDir().mkpath(folder));
        settings.setEncodePath(folder);
        settings.setEncodeFreeSpaceCheck(false);
        settings.setEncodeSuffix(0);
        settings.setEncodeVcodec(0);
        settings.setEncodeResolution(2);
        settings.setEncodeFrameRate(4);
        settings.setEncodeUseHardware(false);
        fillDiskBut(1024 * 1024);

        ExportDialog dialog(&timeline);
        dialog.show();
        dialog.findChild<QLineEdit*>("outputNameLineEdit")->setText("long");
        TestSupport::ModalAnswers answers({});
        dialog.findChild<QPushButton*>("exportButton")->click();
        QPointer<MeltJob> job = dialog.exportJob();
        QVERIFY(job);
        // A melt left waiting would outlive the test.
        auto killLeftOver = qScopeGuard([&job] {
            if (job)
                job->killChild();
        });
        QSignalSpy ended(job.data(), &AbstractJob::finished);
        QTRY_VERIFY_WITH_TIMEOUT(job->processId() > 0 || !ended.isEmpty(), 60000);
        // A loaded machine renders slowly; a melt left waiting never ends.
        QVERIFY(ended.wait(240000));
        QCOMPARE(ended.first().at(1).toBool(), false);
        const QString disk = QString::fromLocal8Bit(strerror(ENOSPC));
        QVERIFY2(job->standardItem()->text().contains(disk), qPrintable(job->standardItem()->text()));
        QVERIFY2(job->log().contains("Failed: " + disk), qPrintable(job->log().right(2000)));
        QCOMPARE(job->state(), QProcess::NotRunning);
        QCOMPARE(meltChildren(), QStringList());
        QTRY_COMPARE(dialog.findChild<QLabel*>("progressLabel")->text(), QString("Export failed!"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(answers.unexpected, 0);
        JobQueue::singleton().removeFinished();
        QVERIFY(QFile::remove(filler()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_disk = m_dir.filePath("disk");
        QVERIFY(QDir().mkpath(m_disk));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", m_disk}) != 0)
            QSKIP("mounting a small disk needs root");
        m_mounted = true;
        KadrionSettings::setAppDataForSession(QDir(m_disk).filePath("app"));
        Mlt::Controller::useHeadless();
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        if (!m_mounted)
            return;
        mlt().stop();
        mlt().close();
        // The log stays open in the application data folder until the end.
        QProcess::execute("umount", {"-l", m_disk});
    }

    void autosaveOnAFullDiskSaysSoOnceAndLeavesNoEmptyCopy()
    {
        const QString project = TestSupport::meltProject(QDir(m_disk).filePath("project.mlt"), {m_video});
        TestSupport::openInWindow(window(), project);
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(project) + ".mlt";
        QVERIFY(!QFileInfo::exists(copy));
        fillDisk();
        TestSupport::LogRecorder log;
        QStringList shown;
        // Ends with this function: the status bar outlives the list.
        QObject listening;
        connect(window().statusBar(), &QStatusBar::messageChanged, &listening,
                [&shown](const QString& text) { shown << text; });
        mlt().producer()->set("kadrion:note", 7);
        window().onProducerModified();
        window().setAutosaveIntervalForTest(100);
        // Three tries that failed, and the user told once.
        QTRY_VERIFY_WITH_TIMEOUT(autosaveFailures(log) >= 3, 20000);
        QVERIFY2(!QFileInfo::exists(copy), qPrintable(QString::number(QFileInfo(copy).size())));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.filter("could not be written").isEmpty(), 5000);
        QCOMPARE(shown.filter("could not be written").size(), 1);
        QVERIFY2(shown.filter("could not be written").first().contains("No space left"), qPrintable(shown.join('|')));
        QCOMPARE(QDir(AutoSaveFile::path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // Room again: the next tick writes the whole copy.
        QVERIFY(QFile::remove(filler()));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readFile(copy).contains("<property name=\"kadrion:note\">7</property>"), 10000);
        window().setAutosaveIntervalForTest(60000);
        TestSupport::closeWindowProject(window());
    }

    // A log on the full disk drops what it cannot write: kept, it would fill the
    // memory of a long session until an allocation fails.
    void logOnAFullDiskKeepsNothingInMemory()
    {
        struct Appender : FileAppender {
            using FileAppender::FileAppender;
            using FileAppender::append;
        } appender(QDir(m_disk).filePath("full.log"));
        fillDisk();
        const QString message(200, 'y');
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 before = TestSupport::heapInUse();
        for (int i = 0; i < 100000; ++i)
            appender.append(now, Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO, QString(), message);
        const qint64 grown = TestSupport::heapInUse() - before;
        // 100,000 records are about 30 MB of text.
        QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QString::number(grown)));
        appender.closeFile();
        QVERIFY(QFile::remove(filler()));
    }

    // melt stops and waits for good when a write fails, and does not end on SIGTERM:
    // the job ends it and fails with the disk's message.
    void exportThatFillsTheDiskFailsWithTheDisksMessage()
    {
        // An exception out of an event handler reaches here: say which.
        try {
            exportFillsTheDisk();
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QString("%1: %2").arg(typeid(e).name(), e.what())));
        }
    }

    // An output that stops growing on a disk with no room left counts as failed,
    // also when the writer says nothing.
    void outputThatStopsGrowingOnTheFullDiskIsReported()
    {
        const QString output = QDir(m_disk).filePath("stuck.mp4");
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(4096, 'x')), qint64(4096));
        file.close();
        fillDisk();
        OutputWatch watch;
        QSignalSpy failed(&watch, &OutputWatch::failed);
        watch.start(output);
        QVERIFY(failed.wait(30000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), QString::fromLocal8Bit(strerror(ENOSPC)));
        QVERIFY(QFile::remove(output));
        QVERIFY(QFile::remove(filler()));
    }

    void exportCheckFindsMissingMediaWhenTheProjectDiskIsFull()
    {
        const QString gone = m_dir.filePath("gone.mp4");
        QVERIFY(QFile::copy(m_video, gone));
        Mlt::Producer clip(mlt().profile(), gone.toUtf8().constData());
        QVERIFY(clip.is_valid());
        QVERIFY(QFile::remove(gone));
        fillDisk();
        const QString project = QDir(m_disk).filePath("project.mlt");
        bool asked = false;
        TestSupport::answerNext<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); }, &asked);
        QVERIFY(ExportJobDocument::missingFiles(&clip, project, false, "missing"));
        QVERIFY(asked);
        QCOMPARE(QDir(m_disk).entryList({"Qovra.*"}, QDir::Files | QDir::Hidden), QStringList());
        QFile::remove(filler());
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
