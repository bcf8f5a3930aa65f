#ifndef LOGGER_H
#define LOGGER_H

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QString>

class AbstractAppender;
class LoggerPrivate;

// The process-wide log: hands every record to its appenders, falls back to
// standard error when none takes it, and aborts the process after a Fatal record.
class Logger
{
    Q_DISABLE_COPY(Logger)
public:
    enum LogLevel { Trace = 0, Debug, Info, Warning, Error, Fatal };
    enum TimingMode { TimingAuto = 0, TimingMs = 1 };

    Logger();
    explicit Logger(const QString& defaultCategory);
    ~Logger();

    static Logger* globalInstance();

    static QString levelToString(LogLevel level);
    static LogLevel levelFromString(const QString& text);

    // The logger takes ownership of its appenders.
    void registerAppender(AbstractAppender* appender);
    void registerCategoryAppender(const QString& category, AbstractAppender* appender);
    // Unregisters the appender everywhere without deleting it.
    void removeAppender(AbstractAppender* appender);

    // Records of the category also go to the general appenders of the global logger.
    void logToGlobalInstance(const QString& category, bool logToGlobal);

    void setDefaultCategory(const QString& category);
    QString defaultCategory() const;

    void write(const QDateTime& time, LogLevel level, const char* file, int line,
               const char* function, const char* category, const QString& message,
               bool fromLocalInstance = false);
    void write(LogLevel level, const char* file, int line, const char* function,
               const char* category, const QString& message);
    // Opens a stream statement: the text streamed in becomes one record.
    QDebug write(LogLevel level, const char* file, int line, const char* function,
                 const char* category);

    void writeAssert(const char* file, int line, const char* function, const char* condition);

private:
    LoggerPrivate* d;
};

Logger* cuteLoggerInstance();

// One log statement, made on the stack where the program logs.
class CuteMessageLogger
{
    Q_DISABLE_COPY(CuteMessageLogger)
public:
    CuteMessageLogger(Logger* logger, Logger::LogLevel level, const char* file, int line,
                      const char* function, const char* category)
        : m_logger(logger), m_level(level), m_file(file), m_line(line),
          m_function(function), m_category(category) {}

    void write(const char* format, ...) const
#if defined(Q_CC_GNU)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void write(const QString& message) const;
    QDebug write() const;

private:
    Logger* m_logger;
    Logger::LogLevel m_level;
    const char* m_file;
    int m_line;
    const char* m_function;
    const char* m_category;
};

// Measures the block it lives in and logs the elapsed time when it goes out of scope.
class LoggerTimingHelper
{
    Q_DISABLE_COPY(LoggerTimingHelper)
public:
    LoggerTimingHelper(Logger* logger, Logger::LogLevel level, const char* file, int line,
                       const char* function);
    ~LoggerTimingHelper();

    void start();
    void start(const char* format, ...)
#if defined(Q_CC_GNU)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void start(const QString& block);
    void start(Logger::TimingMode mode, const QString& block);

    // The text the helper logs for a block that took the given time.
    static QString elapsedText(const QString& block, const char* function, qint64 elapsedMs,
                               Logger::TimingMode mode);

private:
    Logger* m_logger;
    QElapsedTimer m_timer;
    Logger::LogLevel m_level;
    Logger::TimingMode m_mode = Logger::TimingAuto;
    const char* m_file;
    int m_line;
    const char* m_function;
    QString m_block;
};

#define LOG_TRACE   CuteMessageLogger(cuteLoggerInstance(), Logger::Trace,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_DEBUG   CuteMessageLogger(cuteLoggerInstance(), Logger::Debug,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_INFO    CuteMessageLogger(cuteLoggerInstance(), Logger::Info,    __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_WARNING CuteMessageLogger(cuteLoggerInstance(), Logger::Warning, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_ERROR   CuteMessageLogger(cuteLoggerInstance(), Logger::Error,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_FATAL   CuteMessageLogger(cuteLoggerInstance(), Logger::Fatal,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write

// Times the rest of the enclosing block: `LOG_DEBUG_TIME();` or `LOG_DEBUG_TIME("loading %s", name);`
#define LOG_TRACE_TIME LoggerTimingHelper loggerTimingHelper(cuteLoggerInstance(), Logger::Trace, __FILE__, __LINE__, Q_FUNC_INFO); loggerTimingHelper.start
#define LOG_DEBUG_TIME LoggerTimingHelper loggerTimingHelper(cuteLoggerInstance(), Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO); loggerTimingHelper.start
#define LOG_INFO_TIME  LoggerTimingHelper loggerTimingHelper(cuteLoggerInstance(), Logger::Info,  __FILE__, __LINE__, Q_FUNC_INFO); loggerTimingHelper.start

#define LOG_ASSERT(cond) ((!(cond)) ? cuteLoggerInstance()->writeAssert(__FILE__, __LINE__, Q_FUNC_INFO, #cond) : qt_noop())

#endif
