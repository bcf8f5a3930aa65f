#ifndef APPLICATION_H
#define APPLICATION_H

#include <cstdarg>

#include <QApplication>
#include <QStringList>
#include <QTranslator>

#include "logger.h"

class QCommandLineParser;
class QSharedMemory;

// The program's QApplication: names, command line, data folder, log, engine
// log routing, OpenGL choice and translations, all before the first window.
class Application : public QApplication
{
public:
    // What the command line asks for.
    struct Options
    {
        bool noUpgrade = false;
        bool gpu = false;
        bool clearRecent = false;
        QString appData;
        QStringList files;
    };

    static constexpr int RestartExitCode = 42;
    static const char* const LogFileName;
    static const char* const LogFormat;

    Application(int& argc, char** argv);
    ~Application() override;

    // Declares the options and the positional argument on a parser.
    static void addOptions(QCommandLineParser& parser);
    // Reads the options of a parser that has parsed the arguments.
    static Options optionsOf(const QCommandLineParser& parser);

    // The value after "--QT_SCALE_FACTOR_ROUNDING_POLICY" in the raw arguments
    // (program path excluded), else "RoundPreferFloor".
    static QByteArray scaleFactorRoundingPolicy(int argc, char** argv);

    // Whether the command line asks only for the help or the version, which are
    // printed whatever else runs.
    static bool asksOnlyForInformation(int argc, char** argv);

    // The one-instance segment under the key: the segment when this process is
    // the first instance (byte 'c'), else null after asking the running one to
    // come forward (byte 'o'). A segment left by a crashed instance is reclaimed.
    static QSharedMemory* claimSingleInstance(const QString& key);

    // Notes in the log of the data folder the command line names that this start
    // ends because another instance runs; that log is appended to, never replaced.
    static void logHandOver(int& argc, char** argv);

    // Keeps the newest files of the QML disk cache under the cache folder;
    // returns how many were removed.
    static int pruneQmlCache(const QString& cacheFolder, int keep = 5000);

    // Starts the program again, detached, without open channels.
    static bool startReplacement(const QString& program, const QStringList& arguments);

    QWidget* mainWindow = nullptr;
    QTranslator qtTranslator;
    QTranslator qtBaseTranslator;
    QTranslator appTranslator;
    QStringList filesToOpen;
    bool startMaximized = true;
    QString appDataArg;

protected:
    bool event(QEvent* event) override;

private:
    void addLibraryPath();
    void setUpLog(const QString& appDataFolder);
    static void addLogAppenders(const QString& logPath);
    void chooseOpenGL();
    void installTranslations();
};

// Engine log level to logger level. Levels the engine does not define map to
// Error: an unexpected engine level must never end the process.
Logger::LogLevel mltLogLevel(int mltLevel);

// The engine's log callback: writes engine messages through the global logger.
void mltLogHandler(void* service, int level, const char* format, va_list args);

#endif
