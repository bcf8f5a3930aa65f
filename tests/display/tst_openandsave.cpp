#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include "autosavefile.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;

// The real program edits a project, writes its autosave copy on its own
// 60-second timer and is killed with SIGKILL; the next start, here in this
// process with the real video widget, offers the copy and brings the edit back.
namespace {

QString run(const QString& program, const QStringList& args)
{
    const auto result = TestSupport::run(program, args, 20000);
    return QString::fromLocal8Bit(result.out).trimmed();
}

} // namespace

class TestOpenAndSave : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QDir::home().filePath("openandsave-XXXXXX")};
    QString m_appData;
    QString m_project;

    // Waits for a visible window of the process whose title holds the text.
    QString windowOf(qint64 pid, const QString& title)
    {
        QString id;
        (void)QTest::qWaitFor([&] {
            id = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", title})
                     .split('\n')
                     .value(0);
            return !id.isEmpty();
        }, 30000);
        return id;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_appData = m_dir.filePath("appdata");
        QVERIFY(QDir().mkpath(m_appData));
        // This process plays the next start of the program: same data folder.
        KadrionSettings::setAppDataForSession(m_appData);
        const QString clip = TestSupport::makeVideo(m_dir.filePath("media/clip.mp4"), 4.0);
        QVERIFY(QFileInfo::exists(clip));
        m_project = TestSupport::meltProject(m_dir.filePath("project.mlt"), {clip});
        QVERIFY(QFileInfo::exists(m_project));
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().close();
    }

    void killedProgramsEditsAreRecovered()
    {
        const QString copy = AutoSaveFile::path() + "/" + AutoSaveFile::hashName(m_project) + ".mlt";
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(TestSupport::programPath(), {"--appdata", m_appData, m_project});
        QVERIFY(program.waitForStarted(10000));

        // The project plays; "o" sets the out point where it is, an unsaved edit.
        const QString window = windowOf(program.processId(), "Qovra");
        QVERIFY2(!window.isEmpty(), "the program shows no window");
        const QString log = m_appData + "/qovra-log.txt";
        // Keys before the project is in the player would edit nothing: wait for the
        // line the open writes once the project is loaded.
        auto loaded = [&log, this] {
            for (const QByteArray& line : TestSupport::readFile(log).split('\n')) {
                if (line.contains("Info") && line.contains("<MainWindow::open>") && line.contains(m_project.toUtf8()))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 30000);
        auto outSet = [&log] { return TestSupport::readFile(log).contains("<Player::setOut>"); };
        // A window still settling may drop the keys: the user presses them again until the
        // out point moves.
        QDeadlineTimer keysDeadline(60000);
        while (!outSet() && !keysDeadline.hasExpired()) {
            run("xdotool", {"windowfocus", "--sync", window});
            // A few frames on, so the out point is past frame 0 even when playing has not begun.
            run("xdotool", {"key", "Right", "Right", "Right", "Right", "Right"});
            run("xdotool", {"key", "--window", window, "o"});
            run("xdotool", {"key", "o"});
            (void)QTest::qWaitFor(outSet, 5000);
        }
        QVERIFY(outSet());

        // The program's own timer: one autosave within 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(copy).size() > 0, 70000);
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readFile(copy).trimmed().endsWith("</mlt>"), 20000);
        program.kill();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        {
            // Release the killed run's single-instance segment: the last detach removes it.
            QSharedMemory segment(KadrionSettings::applicationName);
            if (segment.attach())
                segment.detach();
        }
        QVERIFY(QFileInfo(copy).size() > 0);
        const QByteArray written = TestSupport::readFile(copy);
        QVERIFY(written.startsWith("<?xml"));

        // The next start.
        MainWindow& next = MainWindow::singleton();
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        TestSupport::ProducersOpened opened(next);
        TestSupport::ModalAnswers answer({QMessageBox::Yes});
        mlt().stop();
        next.open(m_project);
        QCOMPARE(answer.texts.value(0), QString("Auto-saved files exist. Do you want to recover them now?"));
        QCOMPARE(opened.count(), 1);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        // Four seconds at 25 frames end at 99; the edit moved the out point.
        const int out = mlt().producer()->get_out();
        QVERIFY2(out > 0 && out < 99, QByteArray::number(out));
        QVERIFY(next.isWindowModified());
        QCOMPARE(next.autosaveFileName(), copy);
        QCOMPARE(KadrionSettings::singleton().recent().value(0), m_project);
    }
};

QTEST_MAIN(TestOpenAndSave)
#include "tst_openandsave.moc"
