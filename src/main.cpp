#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPixmap>
#include <QQuickStyle>
#include <QSharedMemory>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#endif

#include "application.h"
#include "autosavesnapshot.h"
#include "logger.h"
#include "mainwindow.h"
#include "settings.h"
#include "updates/ganalytics.h"
#include "updates/updatemanage.h"
#include "updates/usagestatistics.h"

// Ask hybrid-graphics drivers for the high-performance GPU.
extern "C" {
Q_DECL_EXPORT quint32 NvOptimusEnablement = 1;
Q_DECL_EXPORT qint32 AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

// Held for the whole run; deleting it releases the segment, also when the
// command-line parser ends the process for --help or --version.
struct SingleInstance
{
    QSharedMemory* memory = nullptr;
    ~SingleInstance() { release(); }
    void release()
    {
        delete memory;
        memory = nullptr;
    }
} singleInstance;

QString loadFontFamily(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Open font file error");
        return QString();
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

void loadFonts(QApplication& app)
{
    const QString semibold = loadFontFamily(QStringLiteral(":/icons/font/OpenSans-Semibold.ttf"));
    const QString regular = loadFontFamily(QStringLiteral(":/icons/font/OpenSans-Regular.ttf"));
    qDebug("[font] %s, %s", semibold.toLocal8Bit().constData(), regular.toLocal8Bit().constData());
    if (!regular.isEmpty()) {
        QFont font(regular);
        font.setPixelSize(11);
        app.setFont(font);
    }
}

#ifdef Q_OS_UNIX
// SIGTERM and SIGINT end the event loop, so the run ends as a normal return
// from main and the single-instance segment is released.
int signalPipe[2] = {-1, -1};
bool mainLoopRunning = false;

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void quitOnTerminationSignals(QObject* parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        LOG_INFO() << "terminated by signal";
        if (mainLoopRunning && !QApplication::activeModalWidget()) {
            QCoreApplication::quit();
            return;
        }
        // A dialog's own loop would take the quit for its answer, which may drop the
        // autosave copy, and a quit before the main loop runs is lost: end here and
        // leave every file as it is.
        LOG_INFO() << "ending at once: a dialog is open";
        singleInstance.release();
        ::_exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
#endif

// Debugging aid for the start-up tests: QOVRA_DEBUG_QUIT=close closes the
// window as the user would, QOVRA_DEBUG_QUIT=restart asks for a restart as
// the restart prompts do. The variable is cleared so a restarted run ignores it.
void scheduleDebugQuit(MainWindow& window)
{
    const QString how = qEnvironmentVariable("QOVRA_DEBUG_QUIT");
    if (how.isEmpty())
        return;
    qunsetenv("QOVRA_DEBUG_QUIT");
    QTimer::singleShot(1000, &window, [&window, how] {
        if (how == QLatin1String("restart"))
            window.requestRestart();
        else
            window.close();
    });
}

// Debugging aid for the quit tests: QOVRA_DEBUG_AUTOSAVE_HOLD=<file> autosaves an
// edited project every second, each copy of the process making the text waiting
// until the file exists. The variable is cleared so a restarted run ignores it.
void holdDebugAutosave(MainWindow& window)
{
    const QByteArray release = qgetenv("QOVRA_DEBUG_AUTOSAVE_HOLD");
    if (release.isEmpty())
        return;
    qunsetenv("QOVRA_DEBUG_AUTOSAVE_HOLD");
    AutosaveSnapshot::setTestChild(AutosaveSnapshot::TestChild::Held, release);
    window.setAutosaveIntervalForTest(1000);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "*.warning=false");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR_ROUNDING_POLICY"))
        qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", Application::scaleFactorRoundingPolicy(argc, argv));

    // The hand-over to a running copy is for starts that open the window.
    if (!Application::asksOnlyForInformation(argc, argv)) {
        singleInstance.memory = Application::claimSingleInstance(KadrionSettings::applicationName);
        if (!singleInstance.memory) {
            Application::logHandOver(argc, argv);
            return -1;
        }
    }

    Application app(argc, argv);
    // The window's close handler decides how the run ends.
    app.setQuitOnLastWindowClosed(false);
#ifdef Q_OS_UNIX
    quitOnTerminationSignals(&app);
#endif

    loadFonts(app);
    QSplashScreen splash(QPixmap(QStringLiteral(":/icons/kadrion-logo-320x320.png")));
    splash.show();
    app.processEvents();
    app.processEvents();

    const QStringList cacheFolders = QStandardPaths::standardLocations(QStandardPaths::CacheLocation);
    if (!cacheFolders.isEmpty())
        Application::pruneQmlCache(cacheFolders.first());

    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    app.setProperty("system-style", app.style()->objectName());

    MainWindow::changeTheme(KadrionSettings::singleton().theme());
    auto updates = UpdateManage::instance();
    updates->setDownloadPageUrl(UpdateManage::builtDownloadPageUrl());
    updates->setRequestUrl(UpdateManage::builtRequestUrl());
    UsageStatistics::start(KadrionSettings::singleton(), *GAnalytics::instance());

    MainWindow& window = MainWindow::singleton();
    app.mainWindow = &window;
    // The folder given for this run is not the user's to change from the menu.
    if (!app.appDataArg.isEmpty())
        window.removeAppDataSetAction();
    window.show();
    window.showMaximizedStart(app.startMaximized);
    splash.finish(&window);
    window.setSingleInstanceMemory(singleInstance.memory);
    // A normal close ends the process inside the window without any clean-up;
    // release the segment (and its semaphore) before that happens.
    QObject::connect(&window, &MainWindow::aboutToShutDown, &app, [&window] {
        window.setSingleInstanceMemory(nullptr);
        singleInstance.release();
    });

    if (app.filesToOpen.isEmpty())
        window.open(window.untitledProjectPath(), nullptr, true);
    else
        window.openMultiple(app.filesToOpen);

    scheduleDebugQuit(window);
    holdDebugAutosave(window);
#ifdef Q_OS_UNIX
    mainLoopRunning = true;
#endif
    int result = app.exec();
#ifdef Q_OS_UNIX
    mainLoopRunning = false;
#endif
    // A termination signal ends the loop without the window's close.
    window.stopBackgroundWork();

    window.setSingleInstanceMemory(nullptr);
    singleInstance.release();

    if (result == Application::RestartExitCode) {
        LOG_DEBUG() << "restarting app";
        const QString program = QCoreApplication::applicationFilePath();
        if (!Application::startReplacement(program, app.arguments().mid(1))) {
            // The window is gone by now: the message stands on its own.
            LOG_WARNING() << "restart failed: could not start" << program;
            QMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                                  QCoreApplication::translate("main", "%1 could not start again. Please start it "
                                                                      "yourself.")
                                      .arg(QCoreApplication::applicationName()));
        }
        result = 0;
    }
    return result;
}
