#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>

#include "testsupport.h"

// A restart whose new process cannot be started says so, on screen and in the
// log, instead of leaving the user with no program at all.
class TestFailedRestart : public QObject
{
    Q_OBJECT

    static QString readText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The X window id of the program's message box, once it is mapped.
    static QString messageBoxWindow()
    {
        const auto found = TestSupport::run("xdotool", {"search", "--onlyvisible", "--name", "^Qovra$"}, 5000);
        return QString::fromUtf8(found.out).split('\n', Qt::SkipEmptyParts).value(0);
    }

private slots:
    void restartThatCannotStartIsReported()
    {
        // A copy of the program that is gone by the time it restarts itself.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath("qovra");
        QVERIFY(QFile::copy(TestSupport::programPath(), copy));
        QVERIFY(QFile::link(QFileInfo(TestSupport::programPath()).absolutePath() + "/share", folder.filePath("share")));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner));
        const QString appData = folder.filePath("appdata");
        const QString log = appData + "/qovra-log.txt";

        QProcess program;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QOVRA_DEBUG_QUIT", "restart");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(copy, {"--appdata", appData, "--noupgrade"});
        QVERIFY(program.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(readText(log).contains("Starting Qovra"), 30000);
        QVERIFY(QFile::remove(copy));

        QString box;
        QTRY_VERIFY_WITH_TIMEOUT(!(box = messageBoxWindow()).isEmpty() || program.state() == QProcess::NotRunning,
                                 60000);
        if (!box.isEmpty()) {
            TestSupport::run("xdotool", {"windowfocus", "--sync", box}, 5000);
            TestSupport::run("xdotool", {"key", "Return"}, 5000);
        }
        const bool finished = program.waitForFinished(30000);
        if (!finished)
            program.kill();
        QVERIFY(finished);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(readText(log).contains("restart failed: could not start"));
        QVERIFY(!box.isEmpty());
    }
};

QTEST_MAIN(TestFailedRestart)
#include "tst_failedrestart.moc"
