/*
 * Brings the process up in a fixed order and routes its log. The constructor sets the names, reads
 * the command line, settles the data folder, opens the log there, and then picks OpenGL and the
 * translations, so the later steps can already log. Static helpers do the work around that object:
 * they read raw arguments, claim or signal the one running instance through shared memory, note a
 * hand-over, trim a cache and start a replacement. Engine messages arrive in mltLogHandler and
 * reach the same appenders as the program's own.
 */
#include "application.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QSharedMemory>
#include <QSysInfo>
#include <QThread>
#include <QWidget>

#include <framework/mlt.h>

#include "consoleappender.h"
#include "fileappender.h"
#include "mltxmlchecker.h"
#include "settings.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

const char* const Application::LogFileName = "qovra-log.txt";
// Leaves out the time that the default format of AbstractStringAppender begins with.
const char* const Application::LogFormat = "[%{type:-7}] <%{function}> %{message}\n";

namespace {

// Spelled with the dashes because it is compared with raw arguments; the parser declares the same
// option without them.
const char* const kRoundingPolicyOption = "--QT_SCALE_FACTOR_ROUNDING_POLICY";
const char* const kDefaultRoundingPolicy = "RoundPreferFloor";
// Values of the first byte of the segment: the owner writes this one, and a later start overwrites
// it with the next.
const char kRunning = 'c';
const char kRaiseRequest = 'o';
// Software OpenGL: the drawing method that uses the bundled opengl32sw.dll.
const int kSoftwareOpenGL = Qt::AA_UseSoftwareOpenGL;

// Enters each sub-folder that exists; a missing step leaves the folder where it is.
QDir enterFolders(QDir dir, const QStringList& steps)
{
    // Steps after a missing one are still tried: without "lib", "qt5" is looked up in the starting
    // folder. When no step exists, the result is the starting folder itself.
    for (const QString& step : steps)
        dir.cd(step);
    return dir;
}

} // namespace

// Q_INIT_RESOURCE declares an external function, so it has to be used outside a namespace; that is
// why this function is not in the unnamed one above.
static void initResources()
{
    // Icons of the theme the forms name, compiled into the library.
    Q_INIT_RESOURCE(oxygen);
    Q_INIT_RESOURCE(fonts);
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    initResources();
#ifdef Q_OS_WIN
    ::SetDllDirectoryA(QCoreApplication::applicationDirPath().toLocal8Bit().constData());
#endif
    addLibraryPath();
    // Qt derives its default settings and data locations from these names, so they are set before
    // the settings are first used below.
    setOrganizationName(KadrionSettings::organizationName);
    setOrganizationDomain(QStringLiteral("quirvanta.com"));
    setApplicationName(KadrionSettings::applicationName);
    setApplicationVersion(QStringLiteral(QOVRA_VERSION));
    setAttribute(Qt::AA_UseHighDpiPixmaps);
    setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    QCommandLineParser parser;
    addOptions(parser);
    // Ends the process itself after printing the help or version, or on an unknown option. Nothing
    // below runs then, so the log of the previous run is still on disk.
    parser.process(arguments());
    const Options options = optionsOf(parser);

    startMaximized = true;
    setProperty("noupgrade", options.noUpgrade);
    setProperty("clearRecent", options.clearRecent);
    // Comes before appDataLocation() is asked below, because the log is created in the folder
    // which that call returns.
    if (!options.appData.isEmpty()) {
        appDataArg = options.appData;
        KadrionSettings::setAppDataForSession(appDataArg);
    }
    // Stored before chooseOpenGL() reads playerGPU() back at the end of the constructor.
    if (options.gpu)
        KadrionSettings::singleton().setPlayerGPU(true);
    if (!options.files.isEmpty())
        filesToOpen = options.files;

    const QString appData = KadrionSettings::singleton().appDataLocation();
    KadrionSettings::singleton().setViewMode(QStringLiteral("icons"));
    // The folder has to exist before setUpLog() puts a file in it; mkpath() also succeeds when it
    // is already there.
    QDir().mkpath(appData);

    setUpLog(appData);

    LOG_INFO() << "Starting Qovra version" << QOVRA_VERSION;
#ifdef Q_OS_WIN
    LOG_INFO() << "Windows version" << int(QOperatingSystemVersion::current().majorVersion());
#else
    LOG_INFO() << "OS version" << QSysInfo::prettyProductName();
#endif
    LOG_INFO() << "number of logical cores =" << QThread::idealThreadCount();
    LOG_INFO() << "locale =" << QLocale();
    LOG_INFO() << "install dir =" << applicationDirPath();
    KadrionSettings::singleton().log();
    MltXmlChecker::removeStaleCopies();

    chooseOpenGL();
    installTranslations();
}

Application::~Application()
{
    // Widgets must go while the application object still exists, and this body runs before the
    // base destructor. Deleting null does nothing, so a start that made no window passes here too.
    delete mainWindow;
    mainWindow = nullptr;
    LOG_DEBUG() << "exiting";
}

void Application::addOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({"noupgrade", QCoreApplication::translate("main", "Hide upgrade prompt and menu item.")});
    parser.addOption({"gpu", QCoreApplication::translate("main", "Use GPU processing.")});
    parser.addOption({"clear-recent", QCoreApplication::translate("main", "Clear Recent on Exit")});
    parser.addOption({"appdata", QCoreApplication::translate("main", "The directory for app configuration and data."),
                      QCoreApplication::translate("main", "directory")});
    // The scale options are declared although optionsOf() does not read them: process() would
    // otherwise end the program on them as unknown.
    parser.addOption({"QT_SCALE_FACTOR", QCoreApplication::translate("main", "The scale factor for a high-DPI screen"),
                      QCoreApplication::translate("main", "number")});
    parser.addOption({"QT_SCREEN_SCALE_FACTORS",
                      QCoreApplication::translate("main", "A semicolon-separated list of scale factors for each screen"),
                      QCoreApplication::translate("main", "list")});
    parser.addOption({"QT_SCALE_FACTOR_ROUNDING_POLICY",
                      QCoreApplication::translate("main", "How to handle a fractional display scale: %1")
                          .arg("Round, Ceil, Floor, RoundPreferFloor, PassThrough"),
                      QCoreApplication::translate("main", "string"), kDefaultRoundingPolicy});
    parser.addPositionalArgument("[FILE]...", QCoreApplication::translate("main", "Zero or more files or folders to open"));
}

Application::Options Application::optionsOf(const QCommandLineParser& parser)
{
    Options options;
    options.noUpgrade = parser.isSet("noupgrade");
    options.gpu = parser.isSet("gpu");
    options.clearRecent = parser.isSet("clear-recent");
    // No default is declared for this option, so the value is empty when it is absent, and callers
    // take empty as "use the folder from the settings".
    options.appData = parser.value("appdata");
    options.files = parser.positionalArguments();
    return options;
}

QByteArray Application::scaleFactorRoundingPolicy(int argc, char** argv)
{
    // Stops one short of the end so that argv[i + 1] exists. With the option as the last argument,
    // as in argc 2, the loop does not run and the default is returned.
    for (int i = 1; i < argc - 1; ++i) {
        if (!std::strcmp(argv[i], kRoundingPolicyOption))
            return QByteArray(argv[i + 1]);
    }
    return QByteArray(kDefaultRoundingPolicy);
}

bool Application::asksOnlyForInformation(int argc, char** argv)
{
    static const char* const options[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    // Works on raw arguments, so it needs no application object or parser. For "a.mlt -v" the
    // second argument decides and the result is true; for "-- -v" it is false.
    for (int i = 1; i < argc; ++i) {
        // Everything after "--" is a file name.
        if (!std::strcmp(argv[i], "--"))
            break;
        for (const char* option : options) {
            if (!std::strcmp(argv[i], option))
                return true;
        }
    }
    return false;
}

#ifdef Q_OS_UNIX
// Whether the process still runs: a zombie, or one that has been killed and is
// still tearing down its threads, does not. Such a process stays attached to
// its segments for a while after kill -9.
static bool processRuns(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. A failure for lack of
    // permission still means that it exists, so only ESRCH counts as gone.
    if (::kill(pid, 0) == -1 && errno == ESRCH)
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // Without a readable status file, as on systems that have no /proc, the process counts as
    // running and its segment is kept.
    if (!status.open(QIODevice::ReadOnly))
        return true;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("State:")) {
            // "State:" has six characters, so "State:  Z (zombie)" is cut down to "Z"; "X" stands
            // for a dead process.
            const QByteArray state = line.mid(6).trimmed().left(1);
            if (state == "Z" || state == "X")
                return false;
        } else if (line.startsWith("ShdPnd:")) {
            // The field is a hexadecimal mask of the signals pending for the whole process, where
            // bit n - 1 stands for signal n. SIGKILL is 9, so the test is for bit 8: a value of
            // 0000000000000100 marks a killed process.
            const qulonglong pending = line.mid(7).trimmed().toULongLong(nullptr, 16);
            if (pending & (1ull << (SIGKILL - 1)))
                return false;
        }
    }
    return true;
}

// A System V segment outlives a crashed owner. Attaching and detaching removes
// it when nobody else is attached; a live instance keeps it. A process the
// crashed owner left behind (a helper it forked), or the owner's own threads
// while it dies, can still be attached, so a segment whose creator no longer
// runs is removed outright: the instance that runs is always the creator of
// its segment.
static void removeStaleSegment(const QString& key)
{
    QSharedMemory stale(key);
    if (stale.attach())
        stale.detach();
    // Qt keys a segment by ftok() of its native key file with the id 'Q'.
    const key_t unixKey = ::ftok(QFile::encodeName(stale.nativeKey()).constData(), 'Q');
    // Without IPC_CREAT and with size 0 this only looks up an existing segment. It gives -1 when
    // the detach above has already removed it, and there is nothing left to do.
    const int id = unixKey == -1 ? -1 : ::shmget(unixKey, 0, 0);
    shmid_ds status {};
    if (id == -1 || ::shmctl(id, IPC_STAT, &status) == -1)
        return;
    // A creator id of 0 must not reach kill(), where it would address the caller's own process
    // group. IPC_RMID leaves the memory usable to processes still attached until they detach.
    if (status.shm_cpid > 0 && !processRuns(status.shm_cpid))
        ::shmctl(id, IPC_RMID, nullptr);
}
#endif

namespace {
// Free also covers a segment that exists but cannot be attached. Creating one there fails, and
// claimSingleInstance() goes on to the next key.
enum class Slot { Free, Ours, Foreign };

// The segment names its key file: a segment's key comes from the inode of a key
// file, which a deleted file hands on to the next one made, so a segment found
// under the same key may have been made for another file.
QByteArray identityOf(const QSharedMemory& memory)
{
    // The closing zero byte is part of the comparison, so a name that only begins like another
    // does not match: "/tmp/a" differs from "/tmp/ab".
    return QFile::encodeName(memory.nativeKey()) + '\0';
}

// Whose segment is under the key; an instance found there is asked to come forward.
Slot askInstance(const QString& key)
{
#ifdef Q_OS_UNIX
    removeStaleSegment(key);
#endif
    QSharedMemory memory(key);
    if (!memory.attach(QSharedMemory::ReadWrite))
        return Slot::Free;
    const QByteArray identity = identityOf(memory);
    memory.lock();
    auto data = static_cast<char*>(memory.data());
    // The size is checked first so that the comparison stays inside the segment. It is "at least"
    // because a platform may round the size up: a name of 20 bytes needs 1 + 21 = 22 bytes, yet
    // the segment may report a full page.
    const bool ours = memory.size() >= 1 + identity.size()
                      && std::memcmp(data + 1, identity.constData(), size_t(identity.size())) == 0;
    // Only a segment with this program's layout is written to; in a foreign one the first byte
    // belongs to its owner.
    if (ours)
        data[0] = kRaiseRequest;
    memory.unlock();
    memory.detach();
    return ours ? Slot::Ours : Slot::Foreign;
}

// create() fails when the key is in use, so of two starts at the same moment only one gets the
// segment. The caller owns the result and has to keep it while the program runs, since destroying
// it detaches from the segment.
QSharedMemory* createInstance(const QString& key)
{
    auto memory = new QSharedMemory(key);
    const QByteArray identity = identityOf(*memory);
    if (!memory->create(1 + identity.size(), QSharedMemory::ReadWrite)) {
        delete memory;
        return nullptr;
    }
    memory->lock();
    auto data = static_cast<char*>(memory->data());
    data[0] = kRunning;
    std::memcpy(data + 1, identity.constData(), size_t(identity.size()));
    memory->unlock();
    return memory;
}

// For the key "app" the slots give "app", "app-1", "app-2" and "app-3".
QString slotKey(const QString& key, int slot)
{
    return slot == 0 ? key : key + QLatin1Char('-') + QString::number(slot);
}
} // namespace

// A key taken by another program's segment moves the instance on to the next of
// a few keys; every start looks through all of them for the instance before it
// makes one, since the first may have come free since the instance started.
QSharedMemory* Application::claimSingleInstance(const QString& key)
{
    constexpr int kSlots = 4;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (askInstance(slotKey(key, slot)) == Slot::Ours)
            return nullptr;
    }
    // A foreign segment makes creation fail, so the instance ends up on the first key it can take:
    // with slots 0 and 1 foreign, that is slot 2.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (QSharedMemory* memory = createInstance(slotKey(key, slot))) {
            if (slot > 0)
                LOG_WARNING() << "a segment of another program has the single-instance key; this start runs under"
                              << memory->key();
            return memory;
        }
        // Made a moment ago by a start beside this one.
        if (askInstance(slotKey(key, slot)) == Slot::Ours)
            return nullptr;
    }
    LOG_WARNING() << "segments of other programs have all the single-instance keys; this start runs on its own";
    // Other starts do not look under a key with a process id, so they cannot ask this instance to
    // come forward.
    return createInstance(key + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()));
}

void Application::logHandOver(int& argc, char** argv)
{
    // Only one application object may exist at a time, so this is for a start that holds no
    // Application. The core object is enough for the arguments and needs no display.
    QCoreApplication core(argc, argv);
    core.setOrganizationName(KadrionSettings::organizationName);
    core.setApplicationName(KadrionSettings::applicationName);
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(core.arguments());
    // The folder from the command line is used directly here, without changing the settings, which
    // are asked only when it is empty.
    QString folder = optionsOf(parser).appData;
    if (folder.isEmpty())
        folder = KadrionSettings::singleton().appDataLocation();
    QDir().mkpath(folder);
    // Appended: the running instance may be writing to the same file.
    addLogAppenders(QDir(folder).filePath(LogFileName));
    LOG_INFO() << "another instance is running: asked it to come forward and ending this start";
}

int Application::pruneQmlCache(const QString& cacheFolder, int keep)
{
    QDir dir(cacheFolder);
    // An empty path would make QDir mean the working folder, and a "qmlcache" found there would be
    // pruned.
    if (cacheFolder.isEmpty() || !dir.exists() || !dir.cd(QStringLiteral("qmlcache")))
        return 0;
    // QDir::Time puts the newest first, so everything from index keep on is the oldest part. With
    // 5200 files and keep at 5000, indexes 5000 to 5199 go.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Time);
    if (files.size() <= keep)
        return 0;
    LOG_INFO() << "removing" << files.size() - keep << "from" << dir.absolutePath();
    int removed = 0;
    for (int i = keep; i < files.size(); ++i) {
        if (QFile::remove(files[i].absoluteFilePath()))
            ++removed;
        else
            LOG_WARNING() << "failed to delete" << files[i].absoluteFilePath();
        // Keeps the program responsive during a long run, with events handled at i = 5000, 6000
        // and so on. The list was read beforehand, so files added meanwhile do not shift the
        // indexes.
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    return removed;
}

bool Application::startReplacement(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A detached child would otherwise inherit the standard channels and could hold a terminal or
    // pipe open after this process has ended.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool Application::event(QEvent* event)
{
    // macOS delivers files opened from the desktop as events instead of arguments; they join the
    // list that the command line fills.
    if (event->type() == QEvent::FileOpen) {
        filesToOpen.append(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

void Application::addLibraryPath()
{
    const QDir dir = enterFolders(QDir(applicationDirPath()), {"lib", "qt5"});
    QCoreApplication::addLibraryPath(dir.absolutePath());
}

void Application::setUpLog(const QString& appDataFolder)
{
    const QString logPath = QDir(appDataFolder).filePath(LogFileName);
    // Each full start begins a new log, so the old one goes before the appender is made.
    // logHandOver() calls addLogAppenders() directly and so skips this removal.
    QFile::remove(logPath);
    addLogAppenders(logPath);

    // The level is also the threshold that mltLogHandler() compares with. The appenders are
    // registered before the callback, so the first engine message already has somewhere to go.
    mlt_log_set_level(MLT_LOG_VERBOSE);
    mlt_log_set_callback(mltLogHandler);
    cuteLoggerInstance()->logToGlobalInstance(QStringLiteral("qml"), true);
}

void Application::addLogAppenders(const QString& logPath)
{
    auto fileAppender = new FileAppender(logPath);
    fileAppender->setFormat(LogFormat);
    cuteLoggerInstance()->registerAppender(fileAppender);

    auto consoleAppender = new ConsoleAppender;
    consoleAppender->setFormat(fileAppender->format());
    cuteLoggerInstance()->registerAppender(consoleAppender);
}

void Application::chooseOpenGL()
{
    KadrionSettings& settings = KadrionSettings::singleton();
    const bool gpu = settings.playerGPU();
    const int method = settings.drawMethod();
#ifdef Q_OS_WIN
    const QDir dir(applicationDirPath());
    const QString opengl32 = dir.filePath("opengl32.dll");
    const QString opengl32sw = dir.filePath("opengl32sw.dll");
    // Windows loads an opengl32.dll beside the program ahead of the system's own, so the software
    // copy has to go unless software drawing is wanted. GPU processing overrides the drawing
    // method here and below.
    if (gpu || method != kSoftwareOpenGL) {
        if (QFile::exists(opengl32) && !QFile::remove(opengl32))
            LOG_ERROR() << "Failed to remove opengl32.dll";
    } else if (QFile::exists(opengl32sw) && !QFile::copy(opengl32sw, opengl32)) {
        LOG_WARNING() << "Failed to copy opengl32sw.dll as opengl32.dll";
    }
    if (gpu)
        setAttribute(Qt::AA_UseDesktopOpenGL);
    else if (method == Qt::AA_UseDesktopOpenGL || method == Qt::AA_UseOpenGLES || method == kSoftwareOpenGL)
        setAttribute(Qt::ApplicationAttribute(method));
#else
    // Other platforms have one OpenGL implementation; forcing OpenGL ES or the
    // software flavour there would only break the video widget.
    Q_UNUSED(method)
    if (gpu)
        setAttribute(Qt::AA_UseDesktopOpenGL);
#endif
}

void Application::installTranslations()
{
    const QString language = KadrionSettings::singleton().language();
    // Qt's own files are looked up by plain language for these two: "pt_BR" becomes "pt" and
    // "en_US" becomes "en", while the program's file keeps the full name.
    QString qtLanguage = language;
    if (language.startsWith(QLatin1String("pt_")))
        qtLanguage = QStringLiteral("pt");
    else if (language.startsWith(QLatin1String("en_")))
        qtLanguage = QStringLiteral("en");

    const QString ownFolder = enterFolders(QDir(applicationDirPath()), {"share", "translations"}).absolutePath();
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);

    // Qt's folder is tried first, then the one shipped with the program. The translators are
    // members because installTranslator() does not take ownership and they must outlive their use.
    if (qtTranslator.load("qt_" + qtLanguage, qtFolder) || qtTranslator.load("qt_" + qtLanguage, ownFolder))
        installTranslator(&qtTranslator);
    if (qtBaseTranslator.load("qtbase_" + qtLanguage, qtFolder)
        || qtBaseTranslator.load("qtbase_" + qtLanguage, ownFolder))
        installTranslator(&qtBaseTranslator);
    // Qt searches the translator installed last first, so the program's own texts win over Qt's.
    // load() also shortens the name at underscores, so "kadrion_pt_BR" can fall back to
    // "kadrion_pt".
    if (appTranslator.load("kadrion_" + language, ownFolder))
        installTranslator(&appTranslator);
}

Logger::LogLevel mltLogLevel(int mltLevel)
{
    switch (mltLevel) {
    // Panic and fatal stop at Error as well, so that a message from the engine does not end the
    // process.
    case MLT_LOG_PANIC:
    case MLT_LOG_FATAL:
    case MLT_LOG_ERROR:
        return Logger::Error;
    case MLT_LOG_WARNING:
        return Logger::Warning;
    case MLT_LOG_INFO:
        return Logger::Info;
    // The names are shifted by one: the engine's debug is more detailed than its verbose, so
    // verbose takes Debug and debug takes Trace.
    case MLT_LOG_VERBOSE:
        return Logger::Debug;
    case MLT_LOG_DEBUG:
        return Logger::Trace;
    default:
        return Logger::Error;
    }
}

void mltLogHandler(void* service, int level, const char* format, va_list args)
{
    // Higher numbers mean more detail. An installed callback replaces the engine's own handler, so
    // the threshold has to be applied here; at the verbose level, debug messages are dropped.
    if (level > mlt_log_get_level())
        return;

    QString message;
    if (service) {
        // An engine service begins with its properties, which is what makes this cast valid. A
        // named filter gives a prefix such as "[filter vidstab] "; an unnamed service is told
        // apart by its address.
        auto properties = static_cast<mlt_properties>(service);
        const char* type = mlt_properties_get(properties, "mlt_type");
        const char* name = mlt_properties_get(properties, "mlt_service");
        const char* resource = mlt_properties_get(properties, "resource");
        if (name)
            message = QStringLiteral("[%1 %2] ").arg(QString::fromUtf8(type), QString::fromUtf8(name));
        else
            message = QString::asprintf("[%s %p] ", type ? type : "", service);
        if (resource)
            message += QStringLiteral("\"%1\" ").arg(QString::fromUtf8(resource));
    }
    if (format) {
        // A va_list can be walked only once, so measuring and writing each use their own copy and
        // leave the caller's untouched.
        va_list sizing;
        va_copy(sizing, args);
        const int length = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        if (length > 0) {
            // For "x=%d" with 42 the length is 4 and vsnprintf() writes 5 bytes; QByteArray keeps
            // room for the closing zero beyond its size.
            QByteArray text(length, '\0');
            va_list copy;
            va_copy(copy, args);
            std::vsnprintf(text.data(), size_t(length) + 1, format, copy);
            va_end(copy);
            // Lines of one message stay apart as words do.
            message += QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        }
    }
    // The joined text has no line breaks left; this removes those that came in with the prefix,
    // such as from the resource.
    message.remove(QLatin1Char('\n'));

    Logger* logger = cuteLoggerInstance();
    // Held in a variable because write() gets a pointer into it.
    const QByteArray category = logger->defaultCategory().toLatin1();
    logger->write(QDateTime::currentDateTime(), mltLogLevel(level), __FILE__, __LINE__, "MLT",
                  category.constData(), message);
}
