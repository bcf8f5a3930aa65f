#include <QtTest>
#include <QAction>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <Mlt.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "docks/encodedock.h"
#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// The command line of the melt child of this process (and its id); empty while there is none.
QStringList meltChild(pid_t* id = nullptr)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QByteArray stat = readFile("/proc/" + pid + "/stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1) != self.toLatin1() || !stat.contains("(melt)"))
            continue;
        QStringList args;
        for (const QByteArray& arg : readFile("/proc/" + pid + "/cmdline").split('\0'))
            if (!arg.isEmpty())
                args << QString::fromLocal8Bit(arg);
        if (id)
            *id = pid_t(pid.toLongLong());
        return args;
    }
    return {};
}

// melt reading keys from its input prints the frame it is at after each key; a
// newline is no command.
void askProgress(pid_t melt)
{
    const int input = ::open(QByteArray("/proc/" + QByteArray::number(melt) + "/fd/0").constData(),
                             O_WRONLY | O_NONBLOCK);
    if (input < 0)
        return;
    if (::write(input, "\n", 1) != 1)
        qWarning() << "melt's input takes no key";
    ::close(input);
}

int videoFrames(const QString& path)
{
    const auto r = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                   "stream=nb_read_frames", "-of", "default=nw=1:nk=1", path});
    return r.out.trimmed().toInt();
}

} // namespace

// Recording a screen through the export dock under a real X server: x11grab read by
// a melt job of its own, started after the source's delay and stopped by the user.
class TestCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("capture-XXXXXX")};
    EncodeDock* m_dock = nullptr;

    QPushButton* button(const char* name) { return m_dock->findChild<QPushButton*>(name); }

    // The screen as a live source; a non-zero delay asks for a background capture.
    void openScreen(int delaySeconds)
    {
        const QByteArray screen = "x11grab:" + qgetenv("DISPLAY") + "?video_size=320x240&framerate=25";
        auto* source = new Mlt::Producer(mlt().profile(), screen.constData());
        QVERIFY(source->is_valid());
        source->set("force_seekable", 0);
        if (delaySeconds)
            source->set("_kadrion:bgcapture", delaySeconds);
        QCOMPARE(mlt().setProducer(source), 0);
        m_dock->onProducerOpened();
        QCOMPARE(button("encodeButton")->text(), QString("Capture File"));
    }

    // melt has opened its output and reported a second of recorded frames: a Stop
    // now keeps frames however long melt took to start.
    void waitForRecording(const QString& target)
    {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 30000);
        pid_t melt = 0;
        QVERIFY(!meltChild(&melt).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT((askProgress(melt), m_dock->immediateJobFrames() >= 25), 60000);
    }

    void clickCaptureTo(const QString& target)
    {
        answerNext<QFileDialog>([target](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        button("encodeButton")->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qgetenv("DISPLAY").isEmpty());
        QVERIFY(TestSupport::showWindow());
        // A key written to a melt that is just ending must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        m_dock = MainWindow::singleton().findChild<EncodeDock*>();
        QVERIFY(m_dock);
        KadrionSettings::singleton().setEncodeFreeSpaceCheck(false);
        KadrionSettings::singleton().setEncodePath(m_dir.path());
    }

    void cleanupTestCase()
    {
        JobQueue::singleton().cleanup();
        mlt().stop();
        mlt().close();
    }

    void backgroundCaptureStartsAfterItsDelayAndOpensTheRecording()
    {
        openScreen(1);
        const QString target = m_dir.filePath("screen.mp4");
        QSignalSpy opened(m_dock, &EncodeDock::openRequested);
        QElapsedTimer clock;
        clock.start();
        clickCaptureTo(target);
        QVERIFY(m_dock->hasImmediateJob());
        QVERIFY(!button("stopCaptureButton")->isHidden());
        QVERIFY(meltChild().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!meltChild().isEmpty(), 30000);
        const qint64 startedAfter = clock.elapsed();
        QVERIFY2(startedAfter >= 900, qPrintable(QString::number(startedAfter)));
        QCOMPARE(meltChild().last(), QString("-getc"));
        // The player shows nothing while the job records.
        QCOMPARE(mlt().resource(), QString("_hide"));

        waitForRecording(target);
        clock.restart();
        button("stopCaptureButton")->click();
        QVERIFY(button("stopCaptureButton")->isHidden());
        // melt finishes the recording's file after the stop; a loaded machine takes a while.
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->hasImmediateJob(), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 90000);
        QVERIFY(clock.elapsed() >= 1400);
        QCOMPARE(opened.first().at(0).toString(), target);
        const int frames = videoFrames(target);
        QVERIFY2(frames > 0, qPrintable(QString::number(frames)));
        QTRY_COMPARE_WITH_TIMEOUT(mlt().resource(), target, 90000);
        QCOMPARE(button("encodeButton")->text(), QString("Export File"));
    }

    // The screen chosen in Open Other, its region set again with Apply in the
    // properties panel, recorded and stopped: the recording opens and nothing asks
    // to save, for a capture edits no project.
    void recordingTheAppliedScreenLeavesTheProjectUnmodified()
    {
        MainWindow& window = MainWindow::singleton();
        bool chosen = false;
        answerNext<QDialog>([](QDialog* dialog) {
            auto* tree = dialog->findChild<QTreeWidget*>("treeWidget");
            tree->setCurrentItem(tree->findItems("Screen", Qt::MatchRecursive).value(0));
            auto* panel = dialog->findChild<QWidget*>("x11grabWidget");
            panel->findChild<QSpinBox*>("widthSpinBox")->setValue(320);
            panel->findChild<QSpinBox*>("heightSpinBox")->setValue(240);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }, &chosen);
        window.findChild<QAction*>("actionOpenOther")->trigger();
        QVERIFY(chosen);
        QVERIFY(mlt().resource().startsWith("x11grab:"));
        auto* panel = window.findChild<QWidget*>("X11grabWidget");
        QVERIFY(panel);
        panel->findChild<QPushButton*>("applyButton")->click();
        QVERIFY(mlt().resource().contains("width=320&height=240"));
        // The user looks at the new region a moment before the export.
        QTest::qWait(2000);

        QTest::keyClick(window.windowHandle(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(m_dock->isVisible());
        const QString target = m_dir.filePath("applied.mp4");
        clickCaptureTo(target);
        QTRY_VERIFY_WITH_TIMEOUT(!meltChild().isEmpty(), 30000);
        waitForRecording(target);
        QString asked;
        answerNext<QMessageBox>([&asked](QMessageBox* box) {
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        button("stopCaptureButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(mlt().resource(), target, 90000);
        QCOMPARE(asked, QString());
        QVERIFY(!window.isWindowModified());
        QVERIFY(videoFrames(target) > 0);
        m_dock->hide();
    }

    // melt held still after Stop, past the usual opening delay and past the time a
    // stopped job is given: the recording is kept whole and opens once melt has ended it.
    void recordingThatTakesItsTimeToEndIsKeptAndOpened()
    {
        openScreen(1);
        const QString target = m_dir.filePath("slow.mp4");
        QSignalSpy status(&MainWindow::singleton(), &MainWindow::openFailed);
        clickCaptureTo(target);
        pid_t melt = 0;
        QTRY_VERIFY_WITH_TIMEOUT(!meltChild(&melt).isEmpty(), 30000);
        waitForRecording(target);
        QCOMPARE(::kill(melt, SIGSTOP), 0);
        button("stopCaptureButton")->click();
        // Held past the opening delay: the recording must wait for melt, not the clock.
        QTest::qWait(3000);
        ::kill(melt, SIGCONT);
        QTRY_COMPARE_WITH_TIMEOUT(mlt().resource(), target, 90000);
        QCOMPARE(status.count(), 0);
        const int frames = videoFrames(target);
        QVERIFY2(frames > 0, qPrintable(QString::number(frames)));
    }

    void stopDuringTheDelayStartsNothing()
    {
        openScreen(1);
        const QString target = m_dir.filePath("never.mp4");
        QSignalSpy opened(m_dock, &EncodeDock::openRequested);
        QSignalSpy capturing(m_dock, &EncodeDock::captureStateChanged);
        clickCaptureTo(target);
        QVERIFY(m_dock->hasImmediateJob());
        button("stopCaptureButton")->click();
        QVERIFY(!m_dock->hasImmediateJob());
        QVERIFY(button("stopCaptureButton")->isHidden());
        // Past the source's delay: nothing may start.
        QTest::qWait(2500);
        QVERIFY(meltChild().isEmpty());
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(capturing.count(), 1);
        QCOMPARE(capturing.first().at(0).toBool(), false);
        QVERIFY(button("encodeButton")->text() != QString("Stop Capture"));
    }

    void previewCaptureThatCannotWriteSaysSo()
    {
        openScreen(0);
        QSignalSpy status(m_dock, &EncodeDock::statusMessage);
        QSignalSpy capturing(m_dock, &EncodeDock::captureStateChanged);
        clickCaptureTo("/proc/1/preview.mp4");
        QCOMPARE(capturing.value(0).value(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        QVERIFY2(status.last().at(0).toString().startsWith("Capture failed"),
                 qPrintable(status.last().at(0).toString()));
        QCOMPARE(capturing.last().at(0).toBool(), false);
        QCOMPARE(button("encodeButton")->text(), QString("Capture File"));
    }
};

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
