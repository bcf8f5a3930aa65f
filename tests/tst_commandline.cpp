/*
 * Builds one Application from a made-up command line and checks what it did with it: the files to
 * open, the settings, the log file and the routing of engine messages into that log. main()
 * prepares a temporary data folder with an old log in it, creates the Application there, then
 * hands the real command line to QtTest. The slots share that object, its log and its folder, so a
 * test that changes them must restore them or count from the state it found. Parsing, rounding
 * policy and level mapping need no such state.
 */
#include <QtTest>
#include <QCommandLineParser>
#include <QFileOpenEvent>
#include <QTemporaryDir>

#include <Mlt.h>

#include "application.h"
#include "settings.h"
#include "testsupport.h"

// The application object made the way start-up makes it, from one command
// line, and the pieces of that road that can be checked on their own.
namespace {

// Points at the folder on main()'s stack; set before the Application exists and valid until main()
// returns.
QTemporaryDir* appDataDir = nullptr;

// Opens the file anew on each call, so it sees what has been written so far. Blank lines are
// dropped, and a file that cannot be opened gives an empty list, the same as an empty file.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString logPath()
{
    return appDataDir->filePath("qovra-log.txt");
}

// The level is padded to seven characters, so the columns line up. The part in angle brackets
// holds no bracket of its own, and the dot does not match a line feed, so a record must fit on one
// line.
const QRegularExpression lineFormat(
    R"(^\[(Trace  |Debug  |Info   |Warning|Error  |Fatal  )\] <[^<>]*> .*$)");

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void applicationTakesTheCommandLine()
    {
        auto app = static_cast<Application*>(QCoreApplication::instance());
        QCOMPARE(app->filesToOpen, QStringList({"a.mp4", "b.mlt"}));
        QCOMPARE(app->property("noupgrade").toBool(), true);
        QCOMPARE(app->property("clearRecent").toBool(), true);
        QCOMPARE(app->appDataArg, appDataDir->path());
        QVERIFY(app->startMaximized);
        QCOMPARE(QCoreApplication::applicationName(), QString("Qovra"));
        QCOMPARE(QCoreApplication::organizationName(), QString("Quirvanta"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("0.2.1"));
    }

    void settingsLiveInTheDataFolder()
    {
        KadrionSettings& settings = KadrionSettings::singleton();
        QCOMPARE(settings.appDataLocation(), appDataDir->path());
        QCOMPARE(QFileInfo(settings.fileName()).absoluteFilePath(),
                 QFileInfo(appDataDir->filePath("qovra.ini")).absoluteFilePath());
        // True because main() passes --gpu; the data folder started without a settings file.
        QVERIFY(settings.playerGPU());
        QCOMPARE(settings.viewMode(), QString("icons"));
        // Forces the settings out to disk; without it the file might not exist yet.
        settings.sync();
        QVERIFY(QFile::exists(appDataDir->filePath("qovra.ini")));
    }

    void logFileIsNewAndFormatted()
    {
        const QStringList lines = readLines(logPath());
        QVERIFY(!lines.isEmpty());
        // The folder held a log when the Application started, so this line coming first shows that
        // the old log was replaced and not continued. The space at the end belongs to the record.
        QCOMPARE(lines.first(), QString("[Info   ] <Application::Application> Starting Qovra version 0.2.1 "));
        QVERIFY(!lines.join('\n').contains("line of an earlier run"));
        QVERIFY(lines.contains("[Info   ] <Application::Application> number of logical cores = "
                               + QString::number(QThread::idealThreadCount()) + ' '));
        for (const QString& line : lines)
            QVERIFY2(lineFormat.match(line).hasMatch(), qPrintable(line));
    }

    void fileOpenEventAddsAFile()
    {
        auto app = static_cast<Application*>(QCoreApplication::instance());
        const QStringList before = app->filesToOpen;
        QFileOpenEvent event(QString("/media/c.mp4"));
        QVERIFY(QCoreApplication::sendEvent(app, &event));
        QCOMPARE(app->filesToOpen, before + QStringList("/media/c.mp4"));
        // The slots share one Application, so the list goes back to what the command line gave.
        app->filesToOpen = before;
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("noUpgrade");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<bool>("clearRecent");
        QTest::addColumn<QString>("appData");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("nothing") << QStringList() << true << false << false << false << QString() << QStringList();
        QTest::newRow("files after an option keep their order")
            << QStringList({"--noupgrade", "a.mp4", "b.mlt"}) << true << true << false << false << QString()
            << QStringList({"a.mp4", "b.mlt"});
        QTest::newRow("every flag") << QStringList({"--gpu", "--clear-recent", "--noupgrade"}) << true << true
                                    << true << true << QString() << QStringList();
        QTest::newRow("appdata") << QStringList({"--appdata", "/data/q"}) << true << false << false << false
                                 << QString("/data/q") << QStringList();
        QTest::newRow("appdata with equals") << QStringList({"--appdata=/data/q", "x"}) << true << false << false
                                             << false << QString("/data/q") << QStringList("x");
        QTest::newRow("empty appdata is no appdata") << QStringList({"--appdata", ""}) << true << false << false
                                                     << false << QString() << QStringList();
        // The values 1.5 and 1;2 must be taken by their options; otherwise they would turn up
        // among the files.
        QTest::newRow("scale options take their values")
            << QStringList({"--QT_SCALE_FACTOR", "1.5", "--QT_SCREEN_SCALE_FACTORS", "1;2",
                            "--QT_SCALE_FACTOR_ROUNDING_POLICY=Floor", "f.mlt"})
            << true << false << false << false << QString() << QStringList("f.mlt");
        QTest::newRow("folder") << QStringList("/some/folder/") << true << false << false << false << QString()
                                << QStringList("/some/folder/");
        QTest::newRow("unknown option") << QStringList("--frobnicate") << false << false << false << false
                                        << QString() << QStringList();
        QTest::newRow("appdata without value") << QStringList("--appdata") << false << false << false << false
                                               << QString() << QStringList();
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QCommandLineParser parser;
        Application::addOptions(parser);
        // parse() reports a bad line by returning false, where process() would end the program. It
        // skips the first entry as the program name, so one is put in front.
        QCOMPARE(parser.parse(QStringList("qovra") + arguments), ok);
        if (!ok)
            return;
        const Application::Options options = Application::optionsOf(parser);
        QTEST(options.noUpgrade, "noUpgrade");
        QTEST(options.gpu, "gpu");
        QTEST(options.clearRecent, "clearRecent");
        QTEST(options.appData, "appData");
        QTEST(options.files, "files");
    }

    // The policy is looked up in the raw argv, without a parser. The name and its value must be
    // two separate entries, the scan starts after the program path, and the first pair found
    // decides. Without one the result is RoundPreferFloor.
    void roundingPolicy_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("policy");
        QTest::newRow("absent") << QStringList({"qovra", "a.mp4"}) << QByteArray("RoundPreferFloor");
        QTest::newRow("given") << QStringList({"qovra", "--QT_SCALE_FACTOR_ROUNDING_POLICY", "Floor", "a.mp4"})
                               << QByteArray("Floor");
        QTest::newRow("first match wins")
            << QStringList({"qovra", "--QT_SCALE_FACTOR_ROUNDING_POLICY", "Ceil", "--QT_SCALE_FACTOR_ROUNDING_POLICY",
                            "Round"})
            << QByteArray("Ceil");
        QTest::newRow("last argument has no value")
            << QStringList({"qovra", "--QT_SCALE_FACTOR_ROUNDING_POLICY"}) << QByteArray("RoundPreferFloor");
        QTest::newRow("equals form is not scanned")
            << QStringList({"qovra", "--QT_SCALE_FACTOR_ROUNDING_POLICY=Floor", "x"}) << QByteArray("RoundPreferFloor");
        QTest::newRow("program path is not scanned")
            << QStringList({"--QT_SCALE_FACTOR_ROUNDING_POLICY", "Ceil"}) << QByteArray("RoundPreferFloor");
    }

    void roundingPolicy()
    {
        QFETCH(QStringList, arguments);
        // bytes owns the text that argv points into, so it must outlive the call. argv gets no
        // closing null here, so the count alone bounds the scan.
        QList<QByteArray> bytes;
        QVector<char*> argv;
        for (const QString& argument : arguments)
            bytes << argument.toLocal8Bit();
        for (QByteArray& b : bytes)
            argv << b.data();
        QTEST(Application::scaleFactorRoundingPolicy(argv.size(), argv.data()), "policy");
    }

    // The engine's levels are plain numbers: error is 16, warning 24, info 32, verbose 40 and
    // debug 48. Names do not carry over one to one: verbose lands on Debug and debug on Trace,
    // while panic and fatal are held at Error.
    void engineLevels_data()
    {
        QTest::addColumn<int>("engineLevel");
        QTest::addColumn<int>("logLevel");
        QTest::newRow("panic") << int(MLT_LOG_PANIC) << int(Logger::Error);
        QTest::newRow("fatal") << int(MLT_LOG_FATAL) << int(Logger::Error);
        QTest::newRow("error") << int(MLT_LOG_ERROR) << int(Logger::Error);
        QTest::newRow("warning") << int(MLT_LOG_WARNING) << int(Logger::Warning);
        QTest::newRow("info") << int(MLT_LOG_INFO) << int(Logger::Info);
        QTest::newRow("verbose") << int(MLT_LOG_VERBOSE) << int(Logger::Debug);
        QTest::newRow("debug") << int(MLT_LOG_DEBUG) << int(Logger::Trace);
        // Levels the engine does not define must not reach Fatal, which would abort.
        QTest::newRow("negative") << -8 << int(Logger::Error);
        QTest::newRow("between error and warning") << 20 << int(Logger::Error);
        QTest::newRow("between info and verbose") << 36 << int(Logger::Error);
        QTest::newRow("above debug") << 56 << int(Logger::Error);
    }

    void engineLevels()
    {
        QFETCH(int, engineLevel);
        QTEST(int(mltLogLevel(engineLevel)), "logLevel");
    }

    // An expected line holds %resource% or %address% where the text is known only at run time;
    // engineMessages() fills it in. Line feeds at either end of a message vanish and those inside
    // become a space, so a message of two lines is still one record.
    void engineMessages_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: dropped

        QTest::newRow("producer with resource")
            << "avformat" << int(MLT_LOG_WARNING) << "bad frame\n"
            << "[Warning] <MLT> [producer avformat] \"%resource%\" bad frame";
        QTest::newRow("no service, line feeds removed")
            << "" << int(MLT_LOG_INFO) << "two\nlines\n" << "[Info   ] <MLT> two lines";
        QTest::newRow("line feed between sentences")
            << "" << int(MLT_LOG_WARNING) << "\nnot found!\nCheck the path.\n"
            << "[Warning] <MLT> not found! Check the path.";
        QTest::newRow("service without a name")
            << "unnamed" << int(MLT_LOG_ERROR) << "lost\n" << "[Error  ] <MLT> [filter %address%] lost";
        QTest::newRow("verbose reaches the log as Debug")
            << "" << int(MLT_LOG_VERBOSE) << "chatty" << "[Debug  ] <MLT> chatty";
        QTest::newRow("debug is above the threshold") << "" << int(MLT_LOG_DEBUG) << "hidden" << "";
        QTest::newRow("engine fatal is an error") << "" << int(MLT_LOG_FATAL) << "fatal but alive"
                                                  << "[Error  ] <MLT> fatal but alive";
        QTest::newRow("unknown level does not abort")
            << "" << 20 << "odd level" << "[Error  ] <MLT> odd level";
    }

    void engineMessages()
    {
        QFETCH(QString, service);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        // Static, so the engine is set up once and the later rows reuse the repository.
        static Mlt::Repository* repository = Mlt::Factory::init();
        QVERIFY(repository);
        Mlt::Profile profile("atsc_1080p_25");
        QScopedPointer<Mlt::Producer> producer;
        mlt_properties unnamed = nullptr;
        void* target = nullptr;
        if (service == "avformat") {
            const QString video = TestSupport::makeVideo(appDataDir->filePath("a.mp4"), 0.4);
            QVERIFY(!video.isEmpty());
            producer.reset(new Mlt::Producer(profile, "avformat", video.toUtf8().constData()));
            QVERIFY(producer->is_valid());
            target = producer->get_service();
            expected.replace("%resource%", video);
        } else if (service == "unnamed") {
            // These properties have a type but no service name, so the log falls back on the type
            // and the address of the object.
            unnamed = mlt_properties_new();
            mlt_properties_set(unnamed, "mlt_type", "filter");
            target = unnamed;
            expected.replace("%address%", QString::asprintf("%p", target));
        }

        // Counted after the producer has been opened, so whatever the engine logs while opening it
        // stays out of the comparison.
        const int before = readLines(logPath()).size();
        mlt_log(target, level, "%s", text.toUtf8().constData());
        const QStringList added = readLines(logPath()).mid(before);
        // Closed before the checks, because a failing check returns at once and would leak it. The
        // log call has already used it.
        if (unnamed)
            mlt_properties_close(unnamed);

        if (expected.isEmpty())
            QVERIFY2(added.isEmpty(), qPrintable(added.join('\n')));
        else
            QCOMPARE(added, QStringList(expected));
    }

    void engineThresholdIsVerbose()
    {
        // A higher number is less urgent, so with the threshold at 40 a debug message at 48 is
        // dropped.
        QCOMPARE(mlt_log_get_level(), int(MLT_LOG_VERBOSE));
    }
};

int main(int argc, char** argv)
{
    // Locals are destroyed in reverse order, so the folder outlives the Application that writes
    // its log there.
    QTemporaryDir dir;
    appDataDir = &dir;
    {
        // The inner scope closes the file, so the old line is on disk before the Application opens
        // the log.
        QFile stale(dir.filePath("qovra-log.txt"));
        stale.open(QIODevice::WriteOnly);
        stale.write("line of an earlier run\n");
    }
    QList<QByteArray> arguments {"qovra", "--appdata", dir.path().toLocal8Bit(), "--noupgrade",
                                 "--clear-recent", "--gpu", "a.mp4", "b.mlt"};
    // QCoreApplication keeps references to argc and argv, so this array and appArgc must live as
    // long as app. arguments must not change after the loop, since appArgv points into its
    // strings.
    QVector<char*> appArgv;
    for (QByteArray& argument : arguments)
        appArgv << argument.data();
    appArgv << nullptr;
    int appArgc = arguments.size();
    Application app(appArgc, appArgv.data());
    TestCommandLine test;
    // QtTest gets the real command line, so its own options still work and do not reach the
    // Application.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandline.moc"
