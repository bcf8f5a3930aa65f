#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "testsupport.h"

// The real program ended by SIGTERM while it works in the background: it ends
// cleanly, and no process it started outlives it.
namespace {

QString output(const QString& program, const QStringList& args)
{
    return QString::fromLocal8Bit(TestSupport::run(program, args, 20000).out).trimmed();
}

// The processes whose parent is the process.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = TestSupport::readFile("/proc/" + entry + "/stat");
        // The fields after the command name, which may hold spaces: state, then parent.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children << entry.toLongLong();
    }
    return children;
}

QString executableOf(qint64 pid)
{
    return QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget();
}

bool alive(qint64 pid)
{
    const QByteArray stat = TestSupport::readFile(QString("/proc/%1/stat").arg(pid));
    return !stat.isEmpty() && !stat.contains(") Z ");
}

} // namespace

class TestQuitSignal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("quitsignal-XXXXXX")};
    QString m_project;
    QString m_timeline;

    QString log(const QString& appData) const { return appData + "/qovra-log.txt"; }

    // Starts the program on the project in a data folder of its own and waits for it to show it.
    bool start(QProcess& program, const QString& appData, const QString& project,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(TestSupport::programPath(), {"--appdata", appData, "--noupgrade", project});
        if (!program.waitForStarted(10000))
            return false;
        // Keys before the project is in the player would edit nothing.
        return QTest::qWaitFor([&] {
            for (const QByteArray& line : TestSupport::readFile(log(appData)).split('\n')) {
                if (line.contains("<MainWindow::open>") && line.contains(project.toUtf8()))
                    return true;
            }
            return false;
        }, 60000);
    }

    // The first shown window of the process whose title matches, other than `other`.
    static QString windowOf(qint64 pid, const QString& title, const QString& other = QString(), int timeoutMs = 30000)
    {
        QString window;
        (void)QTest::qWaitFor([&] {
            QStringList found = output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                                   title}).split('\n', Qt::SkipEmptyParts);
            found.removeAll(other);
            window = found.value(0);
            return !window.isEmpty();
        }, timeoutMs);
        return window;
    }

    // WINDOW, X, Y, WIDTH and HEIGHT of the window; empty without one.
    static QMap<QString, int> geometryOf(const QString& window)
    {
        QMap<QString, int> geometry;
        if (window.isEmpty())
            return geometry;
        for (const QString& line : output("xdotool", {"getwindowgeometry", "--shell", window}).split('\n'))
            geometry.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
        return geometry;
    }

    // "o" sets the out point where the player is: an unsaved edit.
    bool edit(qint64 pid, const QString& appData)
    {
        const QString window = windowOf(pid, "Qovra");
        if (window.isEmpty())
            return false;
        auto outSet = [&] { return TestSupport::readFile(log(appData)).contains("<Player::setOut>"); };
        // A window still settling may drop the keys: pressed again until the out point moves.
        QDeadlineTimer deadline(60000);
        while (!outSet() && !deadline.hasExpired()) {
            output("xdotool", {"windowfocus", "--sync", window});
            output("xdotool", {"key", "Right", "Right", "Right", "Right", "Right"});
            output("xdotool", {"key", "o"});
            (void)QTest::qWaitFor(outSet, 5000);
        }
        return outSet();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString clip = TestSupport::makeVideo(m_dir.filePath("media/clip.mp4"), 4.0);
        QVERIFY(QFileInfo::exists(clip));
        m_project = TestSupport::meltProject(m_dir.filePath("project.mlt"), {clip});
        QVERIFY(QFileInfo::exists(m_project));
        const QString timeline = m_dir.filePath("timeline.mlt");
        QByteArray xml = TestSupport::readFile(
            TestSupport::meltProject(timeline, {"-profile", "quarter_pal", "noise:", "out=14999", "-track", "noise:",
                                                "out=14999"}));
        QVERIFY(xml.contains("<tractor "));
        // The mark of the program's own timeline.
        xml.replace(QByteArray("<track "), QByteArray("<property name=\"kadrion\">1</property><track "));
        TestSupport::writeFile(timeline, xml);
        m_timeline = timeline;
    }

    // The signal comes while a copy of the process makes the autosave text, held
    // there until the test lets it go: the window must not go while its task runs.
    void terminationDuringAnAutosaveEndsCleanly()
    {
        const QString appData = m_dir.filePath("autosave");
        const QString release = m_dir.filePath("release");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QOVRA_DEBUG_AUTOSAVE_HOLD", release);
        QProcess program;
        QVERIFY2(start(program, appData, m_project, environment), qPrintable(QString(TestSupport::readFile(log(appData)))));
        const qint64 pid = program.processId();
        QVERIFY(edit(pid, appData));

        // The copy of the process, held before it writes.
        QList<qint64> copies;
        QTRY_VERIFY_WITH_TIMEOUT(!(copies = childrenOf(pid)).isEmpty(), 30000);
        QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
        // The window is gone once the application object says so; a task still
        // waiting for the copy goes on after that.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readFile(log(appData)).contains("<Application::~Application> exiting"),
                                 60000);
        TestSupport::writeFile(release, QByteArray());
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (qint64 copy : copies)
            QTRY_VERIFY_WITH_TIMEOUT(!alive(copy), 10000);
        QVERIFY(!TestSupport::readFile(log(appData)).contains("Segmentation"));
    }

    // A melt that cannot go on ends neither on SIGTERM nor when its pipes close: the
    // program's end must end it, here with the export window open, as the user leaves
    // it while it exports. Stopped, melt stands for one that waits for ever.
    void terminationDuringAnExportEndsItsMelt()
    {
        const QString appData = m_dir.filePath("export");
        QProcess program;
        QVERIFY2(start(program, appData, m_timeline), qPrintable(QString(TestSupport::readFile(log(appData)))));
        const qint64 pid = program.processId();
        const QString window = windowOf(pid, "Qovra");
        QVERIFY(!window.isEmpty());
        auto started = [&] { return TestSupport::readFile(log(appData)).contains("<MeltJob::start>"); };
        // Ctrl+E shows the export window; its Export button sits in its lower right
        // corner, inside its shadow. A window still settling may drop the key or the click.
        QDeadlineTimer deadline(120000);
        while (!started() && !deadline.hasExpired()) {
            const QMap<QString, int> dialog = geometryOf(windowOf(pid, "^Qovra$", window, 1000));
            if (dialog.value("WIDTH") > 900) {
                output("xdotool", {"mousemove", "--window", QString::number(dialog.value("WINDOW")),
                                   QString::number(dialog.value("WIDTH") - 104),
                                   QString::number(dialog.value("HEIGHT") - 60), "click", "1"});
            } else {
                // Nothing, or a message shown before the timeline was in: asked again.
                if (dialog.contains("WINDOW")) {
                    output("xdotool", {"windowfocus", "--sync", QString::number(dialog.value("WINDOW"))});
                    output("xdotool", {"key", "Escape"});
                }
                output("xdotool", {"windowfocus", "--sync", window});
                output("xdotool", {"key", "ctrl+e"});
            }
            (void)QTest::qWaitFor(started, 5000);
        }
        QVERIFY2(started(), "the export did not start");
        qint64 melt = 0;
        auto meltFound = [&] {
            for (qint64 child : childrenOf(pid))
                melt = QFileInfo(executableOf(child)).fileName().startsWith("melt") ? child : melt;
            return melt > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(meltFound(), 30000);
        // Whatever the outcome, no melt of this test runs on.
        auto endMelt = qScopeGuard([melt] { ::kill(pid_t(melt), SIGKILL); });
        QVERIFY(::kill(pid_t(melt), SIGSTOP) == 0);

        QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(TestSupport::readFile(log(appData)).contains("terminated by signal"));
        QTRY_VERIFY2_WITH_TIMEOUT(!alive(melt), "melt runs on after the program", 10000);
    }
};

QTEST_MAIN(TestQuitSignal)
#include "tst_quitsignal.moc"
