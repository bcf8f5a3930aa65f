#include <QtTest>
#include <QAction>
#include <QPointer>
#include <QSharedMemory>
#include <QSystemSemaphore>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QScopeGuard>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

#include "application.h"
#include "autosavefile.h"
#include "mainwindow.h"
#include "testsupport.h"

// The program's start-up and end: the real binary run as a child, plus the
// start-up pieces and the first main window checked in this process.
namespace {

const char* const kInstanceKey = "Qovra";

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

// The byte of the program's single-instance segment, or 0 when there is none.
// Attaching from here must not be the last detach of a stale segment, so only
// call it while an instance runs.
char instanceByte()
{
    QSharedMemory memory(kInstanceKey);
    if (!memory.attach(QSharedMemory::ReadOnly))
        return 0;
    memory.lock();
    const char byte = *static_cast<const char*>(memory.constData());
    memory.unlock();
    memory.detach();
    return byte;
}

// Whether the System V segment behind the key exists, without attaching.
bool segmentExists(const QString& key)
{
    QSharedMemory probe(key);
    const key_t unixKey = ::ftok(QFile::encodeName(probe.nativeKey()).constData(), 'Q');
    return unixKey != -1 && ::shmget(unixKey, 0, 0400) != -1;
}

// Process ids of running qovra programs whose command line holds the text.
QList<qint64> programsWith(const QString& text)
{
    QList<qint64> pids;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> parts = cmdline.readAll().split('\0');
        if (!parts.isEmpty() && parts.first() == TestSupport::programPath().toLocal8Bit()
            && parts.contains(text.toLocal8Bit()))
            pids << pid;
    }
    return pids;
}

QStringList argumentsOf(qint64 pid)
{
    QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& part : cmdline.readAll().split('\0'))
        arguments << QString::fromLocal8Bit(part);
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments.mid(1);
}

bool processAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 && !readText(QString("/proc/%1/stat").arg(pid)).contains(") Z ");
}

// One running program; stopped with SIGTERM (then SIGKILL) when it goes out of scope.
class Program
{
public:
    explicit Program(const QStringList& arguments, const QProcessEnvironment& environment
                                                    = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(TestSupport::programPath(), arguments);
        m_process.waitForStarted(10000);
    }
    ~Program() { stop(); }
    QProcess& process() { return m_process; }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // A loaded machine can take a while to close the window and the engine.
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// Waits until the file holds the text.
bool waitForText(const QString& path, const QString& text, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (readText(path).contains(text))
            return true;
        QTest::qWait(50);
    }
    return false;
}

QStringList logFilesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {"qovra-log.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Whether the process shows the program's main window.
bool showsWindow(qint64 pid)
{
    const auto found = TestSupport::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                                    " - Qovra$"}, 10000);
    return !found.out.trimmed().isEmpty();
}

// A program started outside QProcess, which would reap it at once: once killed
// it stays a zombie until reaped, as a child of a slow parent does.
class UnreapedProgram
{
public:
    explicit UnreapedProgram(const QStringList& arguments)
    {
        QList<QByteArray> parts {TestSupport::programPath().toLocal8Bit()};
        for (const QString& argument : arguments)
            parts << argument.toLocal8Bit();
        std::vector<char*> argv;
        for (QByteArray& part : parts)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
    }
    ~UnreapedProgram()
    {
        kill();
        reap();
    }
    qint64 pid() const { return m_pid; }
    void kill()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }
    void reap()
    {
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

const QString kStarted = "<Application::Application> Starting Qovra version 0.2.1";
const QString kRaised = "another start asked for this window";
const QString kHandedOver = "another instance is running: asked it to come forward and ending this start";

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private:
    // The sandbox folder that holds HOME, the XDG folders and TMPDIR.
    QString sandbox() const { return QFileInfo(qEnvironmentVariable("HOME")).absolutePath(); }

private slots:
    void cleanup()
    {
        // A failed check must not leave a program running for the next one.
        QTRY_VERIFY_WITH_TIMEOUT(instanceByte() == 0, 10000);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("texts");
        const QStringList help {
            "[FILE]...", "Zero or more files or folders to open", "--noupgrade",
            "Hide upgrade prompt and menu item.", "--gpu", "Use GPU processing.", "--clear-recent",
            "Clear Recent on Exit", "--appdata <directory>", "The directory for app configuration and data.",
            "--QT_SCALE_FACTOR <number>", "The scale factor for a high-DPI screen",
            "--QT_SCREEN_SCALE_FACTORS <list>", "A semicolon-separated list of scale factors for each screen",
            "--QT_SCALE_FACTOR_ROUNDING_POLICY <string>",
            "How to handle a fractional display scale: Round, Ceil, Floor, RoundPreferFloor, PassThrough",
            "--help", "--version"};
        QTest::newRow("--help") << "--help" << help;
        QTest::newRow("-h") << "-h" << help;
        QTest::newRow("--version") << "--version" << QStringList("Qovra 0.2.1");
        QTest::newRow("-v") << "-v" << QStringList("Qovra 0.2.1");
    }

    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, texts);
        QTemporaryDir appData;
        const auto result = TestSupport::run(TestSupport::programPath(), {option, "--appdata", appData.path()}, 30000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // The help wraps its columns; compare with the white space folded.
        const QString out = QString::fromLocal8Bit(result.out).simplified();
        for (const QString& text : texts)
            QVERIFY2(out.contains(text), qPrintable(text + " missing in: " + out));
        QVERIFY(logFilesUnder(appData.path()).isEmpty());
        QVERIFY(logFilesUnder(sandbox()).isEmpty());
        QVERIFY(!segmentExists(kInstanceKey));
    }

    void helpAndVersionWhileAnotherRuns()
    {
        QTemporaryDir first, second;
        Program running({"--appdata", first.path()});
        QVERIFY(waitForText(first.filePath("qovra-log.txt"), kStarted));
        for (const char* option : {"--help", "-h", "--version", "-v"}) {
            const auto result = TestSupport::run(TestSupport::programPath(), {option, "--appdata", second.path()}, 30000);
            QVERIFY(result.finished);
            QCOMPARE(result.exitCode, 0);
            QVERIFY2(result.out.contains(QByteArray(option).contains('h') ? "--appdata <directory>" : "Qovra 0.2.1"),
                     result.out.constData());
        }
        QVERIFY(!readText(first.filePath("qovra-log.txt")).contains(kRaised));
        QCOMPARE(instanceByte(), 'c');
    }

    void unknownOptionEndsWithoutLog()
    {
        QTemporaryDir appData;
        const auto result = TestSupport::run(TestSupport::programPath(), {"--frobnicate", "--appdata", appData.path()});
        QVERIFY(result.finished);
        QVERIFY(result.exitCode != 0);
        QVERIFY(result.err.contains("frobnicate"));
        QVERIFY(logFilesUnder(appData.path()).isEmpty());
    }

    void logAndSettingsInTheDataFolder()
    {
        QTemporaryDir appData;
        const QString log = appData.filePath("qovra-log.txt");
        {
            QFile stale(log);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("line of an earlier run\n");
        }
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QOVRA_DEBUG_QUIT", "close");
        Program program({"--appdata", appData.path(), "--gpu"}, environment);
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);

        const QStringList lines = readText(log).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), "[Info   ] " + kStarted + ' ');
        QCOMPARE(lines.last(), QString("[Info   ] <MainWindow::closeEvent> end "));
        const QRegularExpression format(R"(^\[(Trace  |Debug  |Info   |Warning|Error  |Fatal  )\] <[^<>]*> .*$)");
        for (const QString& line : lines)
            QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
        QVERIFY(!lines.contains("line of an earlier run"));
        // The interface fonts ship inside the program.
        QVERIFY(!lines.join('\n').contains("Open font file error"));
        QVERIFY(lines.contains("[Debug  ] <KadrionSettings::log> GPU processing true "));

        QSettings ini(appData.filePath("qovra.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("player/gpu").toBool(), true);
        // The normal close leaves no single-instance segment behind.
        QVERIFY(!segmentExists(kInstanceKey));
    }

    // An export cut off by the end of a run leaves a partial file; the next start removes
    // it and never a file that has a name of its own.
    void startRemovesTheUnfinishedExportsOfAnEarlierRun()
    {
        QTemporaryDir appData, media;
        const QString target = media.filePath("film.mp4");
        const QString partial = media.filePath("film.partial-1a2b3c.mp4");
        TestSupport::writeFile(target, "finished earlier");
        TestSupport::writeFile(partial, "cut off");
        TestSupport::writeFile(appData.filePath("partial-exports.txt"), (partial + '\n' + target + '\n').toUtf8());
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QOVRA_DEBUG_QUIT", "close");
        Program program({"--appdata", appData.path()}, environment);
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(TestSupport::readFile(target), QByteArray("finished earlier"));
        QVERIFY(!QFileInfo::exists(appData.filePath("partial-exports.txt")));
        QVERIFY(readText(appData.filePath("qovra-log.txt")).contains("removed unfinished exports of an earlier run"));
    }

    void secondStartRaisesTheFirst_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::newRow("other data folder") << false;
        QTest::newRow("same data folder") << true;
    }

    void secondStartRaisesTheFirst()
    {
        QFETCH(bool, sameFolder);
        QTemporaryDir first, other;
        const QString second = sameFolder ? first.path() : other.path();
        Program running({"--appdata", first.path()});
        const QString log = first.filePath("qovra-log.txt");
        QVERIFY(waitForText(log, kStarted));
        QCOMPARE(instanceByte(), 'c');

        const auto again = TestSupport::run(TestSupport::programPath(), {"--appdata", second, "x.mp4"}, 30000);
        QVERIFY(again.finished);
        QCOMPARE(qint8(again.exitCode), qint8(-1));
        // The start that ends says why, and keeps what the running instance wrote.
        const QString secondLog = readText(QDir(second).filePath("qovra-log.txt"));
        QVERIFY2(secondLog.contains(kHandedOver), qPrintable(secondLog));
        QCOMPARE(secondLog.contains(kStarted), sameFolder);
        QVERIFY(again.err.contains(kHandedOver.toLocal8Bit()));

        QVERIFY(waitForText(log, kRaised, 20000));
        QCOMPARE(instanceByte(), 'c');
        QCOMPARE(running.process().state(), QProcess::Running);
        QVERIFY(!readText(log).contains("x.mp4"));

        // SIGTERM ends the run cleanly and releases the segment.
        running.stop();
        QCOMPARE(running.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.process().exitCode(), 0);
        QVERIFY(readText(log).contains("terminated by signal"));
        QVERIFY(!segmentExists(kInstanceKey));
    }

    // The recovery question is a dialog with a loop of its own, shown before the
    // main loop runs.
    void terminationDuringAQuestionEndsTheRunAndKeepsTheAutosave()
    {
        QTemporaryDir appData;
        const QString project = appData.filePath("edited.mlt");
        const QByteArray xml = TestSupport::readFile(
            TestSupport::meltProject(project, {"-profile", "quarter_pal", "color:red", "out=24"}));
        QVERIFY(!xml.isEmpty());
        QVERIFY(QDir().mkpath(appData.filePath("autosave")));
        const QString autosave = appData.filePath("autosave/" + AutoSaveFile::hashName(project) + ".mlt");
        QFile copy(autosave);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(xml);
        copy.close();

        Program running({"--appdata", appData.path(), "--noupgrade", project});
        const QString log = appData.filePath("qovra-log.txt");
        QVERIFY(waitForText(log, "asking: \"Auto-saved files exist."));
        // The user looks at the question a moment; the end must come with it open.
        QTest::qWait(500);
        ::kill(pid_t(running.process().processId()), SIGTERM);
        QVERIFY2(running.process().waitForFinished(20000), "the run goes on with the question open");
        QCOMPARE(running.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.process().exitCode(), 0);
        QVERIFY(readText(log).contains("terminated by signal"));
        QCOMPARE(TestSupport::readFile(autosave), xml);
        QVERIFY(!segmentExists(kInstanceKey));
    }

    // A killed instance leaves its segment behind, at times with a process it
    // started still attached (here this test holds it, as such a helper would).
    void startsAfterACrash()
    {
        QTemporaryDir crashed, next;
        QSharedMemory holder(kInstanceKey);
        {
            Program running({"--appdata", crashed.path()});
            QVERIFY(waitForText(crashed.filePath("qovra-log.txt"), kStarted));
            QVERIFY(holder.attach(QSharedMemory::ReadOnly));
            running.process().kill();
            QVERIFY(running.process().waitForFinished(10000));
        }
        QVERIFY2(segmentExists(kInstanceKey), "a killed instance should leave its segment");

        Program program({"--appdata", next.path()});
        const QString log = next.filePath("qovra-log.txt");
        QVERIFY(waitForText(log, kStarted));
        QCOMPARE(instanceByte(), 'c');
        // A negative check: the new run must neither end nor be raised a while after its start.
        QTest::qWait(1500);
        QCOMPARE(program.process().state(), QProcess::Running);
        QVERIFY(!readText(log).contains(kRaised));
        program.stop();
        QVERIFY(!segmentExists(kInstanceKey));
        // The killed instance's semaphore is reused by later runs; remove it
        // so the sandbox leaves nothing in the kernel.
        QSystemSemaphore(kInstanceKey, 1, QSystemSemaphore::Create);
    }

    // Right after kill -9 the killed process is still attached to its segment while
    // its threads end, and it stays a zombie until its parent reaps it; a start in
    // that time must not take it for a running instance. The test's attachment
    // stands in for the dying threads.
    void startsRightAfterAKill()
    {
        QTemporaryDir killed, next;
        QSharedMemory holder(kInstanceKey);
        UnreapedProgram running({"--appdata", killed.path()});
        QVERIFY(running.pid() > 0);
        QVERIFY(waitForText(killed.filePath("qovra-log.txt"), kStarted));
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(running.pid()), 40000);
        QVERIFY(holder.attach(QSharedMemory::ReadOnly));
        running.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(running.pid()), 10000);

        Program program({"--appdata", next.path()});
        const QString log = next.filePath("qovra-log.txt");
        QVERIFY2(waitForText(log, kStarted), qPrintable(readText(log)));
        QVERIFY(!readText(log).contains(kHandedOver));
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(program.process().processId()), 40000);
        QCOMPARE(instanceByte(), 'c');
        running.reap();
        holder.detach();
        program.stop();
        QVERIFY(!segmentExists(kInstanceKey));
        QSystemSemaphore(kInstanceKey, 1, QSystemSemaphore::Create);
    }

    // Filters copied in another copy of the program stay on the X clipboard
    // (a clipboard manager keeps them after it quits); a start still shows its window.
    void startsWithCopiedFiltersOnTheClipboard()
    {
        const QString copied = QStringLiteral(
            "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" producer=\"p\"><producer id=\"p\" in=\"0\" out=\"99\">"
            "<property name=\"mlt_service\">color</property><property name=\"resource\">black</property>"
            "<property name=\"kadrion:filtersClipboard\">1</property>"
            "<filter><property name=\"mlt_service\">sepia</property></filter></producer></mlt>");
        // xclip answers every request until it is ended, whatever this process is doing.
        QProcess owner;
        owner.start("xclip", {"-selection", "clipboard", "-quiet"});
        QVERIFY(owner.waitForStarted(10000));
        owner.write(copied.toUtf8());
        owner.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::run("xclip", {"-selection", "clipboard", "-o"}, 10000).out == copied.toUtf8(),
                                 10000);

        QTemporaryDir appData;
        Program program({"--appdata", appData.path(), "--noupgrade"});
        QVERIFY(waitForText(appData.filePath("qovra-log.txt"), kStarted));
        QTRY_VERIFY_WITH_TIMEOUT(showsWindow(program.process().processId()), 60000);
        program.stop();
        QVERIFY2(program.process().exitStatus() == QProcess::NormalExit, "the program did not answer the end");
        owner.kill();
        QVERIFY(owner.waitForFinished(10000));
    }

    void restartCodeStartsTheProgramAgain()
    {
        QTemporaryDir appData;
        const QString log = appData.filePath("qovra-log.txt");
        const QStringList arguments {"--appdata", appData.path(), "--noupgrade", "--clear-recent",
                                     appData.filePath("file with spaces.mp4")};
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QOVRA_DEBUG_QUIT", "restart");
        Program first(arguments, environment);
        const qint64 firstPid = first.process().processId();
        QVERIFY(first.process().waitForFinished(30000));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        const QString firstErrors = QString::fromLocal8Bit(first.process().readAllStandardError());
        QVERIFY(firstErrors.contains("[Debug  ] <main> restarting app"));
        QVERIFY(firstErrors.contains("[Debug  ] <Application::~Application> exiting"));

        // The replacement writes a new log of its own.
        QList<qint64> replacements;
        QTRY_VERIFY_WITH_TIMEOUT(!(replacements = programsWith(appData.path())).isEmpty(), 15000);
        const qint64 pid = replacements.first();
        auto stopReplacement = qScopeGuard([pid] {
            if (processAlive(pid)) {
                ::kill(pid_t(pid), SIGTERM);
                QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
            }
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY(pid != firstPid);
        QCOMPARE(argumentsOf(pid), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(readText(log).contains(kStarted) && !readText(log).contains("restarting"), 15000);
        // A file that cannot be opened is reported, not passed over in silence.
        QVERIFY(waitForText(log, "[Info   ] <MainWindow::showStatusMessage> \"Failed to open "
                                     + appData.filePath("file with spaces.mp4")));
        // The replacement does not restart again, and it owns the segment.
        QTRY_COMPARE_WITH_TIMEOUT(instanceByte(), 'c', 10000);
        // A negative check: the replacement must not restart or end a while later.
        QTest::qWait(1500);
        QVERIFY(processAlive(pid));
    }

    // Start-up pieces in this process.

    void singleInstanceSegment()
    {
        const QString key = "qovra-test-" + QString::number(QCoreApplication::applicationPid());
        QScopedPointer<QSharedMemory> first(Application::claimSingleInstance(key));
        QVERIFY(first);
        QCOMPARE(*static_cast<const char*>(first->constData()), 'c');
        QVERIFY(!Application::claimSingleInstance(key));
        QCOMPARE(*static_cast<const char*>(first->constData()), 'o');
        first.reset();
        QScopedPointer<QSharedMemory> again(Application::claimSingleInstance(key));
        QVERIFY(again);
    }

    void pruneQmlCache_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("removed");
        QTest::newRow("exactly the limit") << 5000 << 0;
        QTest::newRow("one over the limit") << 5001 << 1;
        QTest::newRow("few") << 3 << 0;
    }

    void pruneQmlCache()
    {
        QFETCH(int, files);
        QFETCH(int, removed);
        QTemporaryDir cache;
        QDir dir(cache.path());
        QVERIFY(dir.mkpath("qmlcache"));
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < files; ++i) {
            QFile file(dir.filePath(QString("qmlcache/f%1.qmlc").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // f0 is the oldest.
            QVERIFY(file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime));
        }
        QCOMPARE(Application::pruneQmlCache(cache.path()), removed);
        QCOMPARE(int(QDir(dir.filePath("qmlcache")).entryList(QDir::Files).size()), files - removed);
        if (removed)
            QVERIFY(!QFile::exists(dir.filePath("qmlcache/f0.qmlc")));
    }

    void pruneQmlCacheWithoutFolder()
    {
        QTemporaryDir cache;
        QCOMPARE(Application::pruneQmlCache(cache.path()), 0);
        QCOMPARE(Application::pruneQmlCache(cache.filePath("missing")), 0);
    }

    void replacementGetsTheArguments()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("args.txt");
        QVERIFY(Application::startReplacement("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "--gpu"}));
        QTRY_COMPARE_WITH_TIMEOUT(readText(out), QString("a b|--gpu|"), 10000);
    }

    // The main window in this process.

    void windowTitle()
    {
        MainWindow& window = MainWindow::singleton();
        QCOMPARE(&MainWindow::singleton(), &window);
        window.setCurrentFile(window.untitledProjectPath());
        QCOMPARE(window.windowTitle(), QString("Untitled[*] - %1").arg(QCoreApplication::applicationName()));
        QVERIFY(window.currentFile().isEmpty());
        QVERIFY(window.untitledProjectPath().endsWith("/__untitled__.mlt"));
        QVERIFY(QFileInfo(window.untitledProjectPath()).dir().exists());
        window.setCurrentFile("/projects/film.mlt");
        QCOMPARE(window.windowTitle(), QString("film.mlt[*] - %1").arg(QCoreApplication::applicationName()));
        QCOMPARE(window.currentFile(), QString("/projects/film.mlt"));
        window.setCurrentFile(window.untitledProjectPath());
    }

    void statusMessages()
    {
        MainWindow& window = MainWindow::singleton();
        window.showStatusMessage("Failed to open x.mp4", 1);
        QCOMPARE(window.statusBar()->currentMessage(), QString("Failed to open x.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().isEmpty(), 3000);

        QPointer<QAction> action = new QAction("Undo the change", &window);
        window.showStatusMessage(action, 5);
        QVERIFY(action);
        QVERIFY(!action->parent());
        window.showStatusMessage(action, 5);
        QVERIFY(action);
        QPointer<QAction> other = new QAction("Another", &window);
        window.showStatusMessage(other, 5);
        QVERIFY(!action);
        QVERIFY(other);
        window.showStatusMessage("plain text");
        QVERIFY(!other);
        QCOMPARE(window.statusBar()->currentMessage(), QString("plain text"));
    }

    // A segment's key is made from the inode of its key file, which a deleted file hands
    // on: a live segment made for another file (a program of another folder, whose key
    // file was removed) must neither refuse the start nor be written to.
    void segmentMadeForAnotherKeyFileIsNotTakenForAnInstance()
    {
        const QString key = "qovra-foreign-" + QString::number(QCoreApplication::applicationPid());
        const QByteArray keyFile = QFile::encodeName(QSharedMemory(key).nativeKey());
        QFile file(QFile::decodeName(keyFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const key_t unixKey = ::ftok(keyFile.constData(), 'Q');
        QVERIFY(unixKey != -1);
        const int id = ::shmget(unixKey, 64, IPC_CREAT | IPC_EXCL | 0600);
        QVERIFY(id != -1);
        void* foreign = ::shmat(id, nullptr, 0);
        auto cleanup = qScopeGuard([&] {
            if (foreign != reinterpret_cast<void*>(-1))
                ::shmdt(foreign);
            ::shmctl(id, IPC_RMID, nullptr);
        });
        QVERIFY(foreign != reinterpret_cast<void*>(-1));
        std::memset(foreign, 'x', 64);

        QScopedPointer<QSharedMemory> memory(Application::claimSingleInstance(key));
        QVERIFY2(memory, "a segment made for another key file refused the start");
        QCOMPARE(QByteArray(static_cast<const char*>(foreign), 64), QByteArray(64, 'x'));
        // A second start with the same key finds the instance, also once the other
        // program's segment is gone and the key it found taken has come free.
        QVERIFY(!Application::claimSingleInstance(key));
        ::shmdt(foreign);
        foreign = reinterpret_cast<void*>(-1);
        QCOMPARE(::shmctl(id, IPC_RMID, nullptr), 0);
        QVERIFY(!Application::claimSingleInstance(key));
        QCOMPARE(*static_cast<const char*>(memory->constData()), 'o');
    }

    void pollAnswersASecondStart()
    {
        MainWindow& window = MainWindow::singleton();
        const QString key = "qovra-poll-" + QString::number(QCoreApplication::applicationPid());
        QScopedPointer<QSharedMemory> memory(Application::claimSingleInstance(key));
        QVERIFY(memory);
        window.showMaximized();
        // Without a window manager the maximise request may go unanswered; the poll
        // must bring the window back in whatever state it had.
        QTest::qWait(500);
        const bool wasMaximized = window.isMaximized();
        window.setSingleInstanceMemory(memory.data());
        QVERIFY(!Application::claimSingleInstance(key));
        QCOMPARE(*static_cast<const char*>(memory->constData()), 'o');
        // The window's own one-second timer answers.
        QTRY_COMPARE_WITH_TIMEOUT(*static_cast<const char*>(memory->constData()), 'c', 20000);
        QVERIFY(window.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(window.isMaximized(), wasMaximized, 3000);
        window.setSingleInstanceMemory(nullptr);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
