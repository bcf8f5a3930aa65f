/*
 * Routes log records to appenders. Strings, formats, stream statements and Qt's own messages all
 * end in the long Logger::write(), which holds the logger's mutex while it offers the record to
 * the appenders of its category and then, where the rules allow, to the general ones. A local
 * logger also forwards records that have a category to the global logger, which is created on
 * first use and destroyed by a post routine of the application. When a logger's own appenders take
 * nothing, the text goes to standard error unless it was forwarded. A Fatal record ends the
 * process.
 */
#include "logger.h"

#include "abstractappender.h"
#include "abstractstringappender.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <utility>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void writeToStderr(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    // std::abort() may follow at once and need not write out buffered streams.
    std::fflush(stderr);
}

QString fallbackLine(Logger::LogLevel level, const char* function, const QString& message)
{
    // The level is padded on the right to seven characters, the length of "Warning", so the
    // columns line up. Function and message are put in by one arg() call, so a "%3" inside the
    // function name is not taken for a place marker.
    return QStringLiteral("[%1] <%2> %3\n")
        .arg(Logger::levelToString(level), -7)
        .arg(AbstractStringAppender::stripFunctionName(function), message);
}

// The text of one stream statement. Each thread has its own, so statements of
// different threads never wait for each other and a statement whose arguments
// log does not lock itself out.
class LogDevice : public QIODevice
{
public:
    void startStatement(Logger* logger, Logger::LogLevel level, const char* file, int line,
                        const char* function, const char* category)
    {
        // The device is opened once per thread and stays open; later statements only replace the
        // fields below.
        if (!isOpen())
            open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        m_logger = logger;
        m_level = level;
        // The strings are kept as pointers, so they must live until the statement has been
        // written, as literals do.
        m_file = file;
        m_line = line;
        m_function = function;
        m_category = category;
    }

protected:
    qint64 readData(char*, qint64) override { return 0; }

    qint64 writeData(const char* data, qint64 length) override
    {
        // The text ends at the first null byte or after length bytes, whichever comes first; the
        // data need not be terminated.
        const int size = int(qstrnlen(data, uint(qMin<qint64>(length, INT_MAX))));
        const QString text = QString::fromLocal8Bit(data, size);
        if (m_logger && !text.isEmpty())
            m_logger->write(m_level, m_file, m_line, m_function, m_category, text);
        // The whole length is reported even when the text was cut or empty, so the stream does not
        // see a short write.
        return length;
    }

private:
    Logger* m_logger = nullptr;
    Logger::LogLevel m_level = Logger::Debug;
    const char* m_file = nullptr;
    int m_line = 0;
    const char* m_function = nullptr;
    const char* m_category = nullptr;
};

LogDevice& threadLogDevice()
{
    static thread_local LogDevice device;
    return device;
}

// The loggers whose write is running on this thread, innermost first. A record
// that comes back while one is running (a Qt warning raised inside an appender)
// would wait for ever on the logger mutex, so it goes to standard error instead.
// Chained through the scopes on the stack: nothing to destroy at thread exit, so
// records of objects destroyed after the thread's own variables still get here.
struct WriteScope
{
    // Scopes on one stack end in reverse order, so putting m_outer back is enough to unlink this
    // one. A copy would break that order.
    explicit WriteScope(const Logger* logger)
        : m_logger(logger)
        , m_outer(s_innermost)
    {
        s_innermost = this;
    }
    ~WriteScope() { s_innermost = m_outer; }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    static bool active(const Logger* logger)
    {
        // The whole chain is searched, not just its head: while a local logger forwards a record,
        // the global logger is innermost, yet a record for the local one would still block.
        for (const WriteScope* scope = s_innermost; scope; scope = scope->m_outer) {
            if (scope->m_logger == logger)
                return true;
        }
        return false;
    }

private:
    const Logger* m_logger;
    WriteScope* m_outer;
    static thread_local WriteScope* s_innermost;
};

thread_local WriteScope* WriteScope::s_innermost = nullptr;

QReadWriteLock globalInstanceLock;
Logger* globalLogger = nullptr;
// Shared by all loggers, so the note about missing appenders is written once per process.
std::atomic<bool> noAppendersReported(false);

// Unlike globalInstance(), this never creates the logger; it returns null before the first use and
// after the shutdown.
Logger* currentGlobalLogger()
{
    QReadLocker locker(&globalInstanceLock);
    return globalLogger;
}

// Deleted outside the lock: an appender that logs while it is destroyed would
// otherwise wait for ever on the lock this thread holds.
void destroyGlobalLogger()
{
    // The application waits for the global pool's tasks only after its post
    // routines: tasks still running may log, so they end before the logger goes.
    QThreadPool::globalInstance()->waitForDone();
    Logger* logger = nullptr;
    {
        QWriteLocker locker(&globalInstanceLock);
        // From here on a record logged during the delete finds no global logger, and
        // globalInstance() makes a fresh one instead of handing out the one being destroyed.
        std::swap(logger, globalLogger);
    }
    delete logger;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Stays in force for a message type that the switch does not list.
    Logger::LogLevel level = Logger::Error;
    switch (type) {
    case QtDebugMsg: level = Logger::Debug; break;
    case QtInfoMsg: level = Logger::Info; break;
    case QtWarningMsg: level = Logger::Warning; break;
    case QtCriticalMsg: level = Logger::Error; break;
    case QtFatalMsg: level = Logger::Fatal; break;
    }
    const char* category = context.category;
    // Qt gives messages without a category the name "default". Null lets the logger's own default
    // category apply instead.
    if (category && std::strcmp(category, "default") == 0)
        category = nullptr;
    cuteLoggerInstance()->write(level, context.file, context.line, context.function, category,
                                message);
}

} // namespace

class LoggerPrivate
{
public:
    QList<AbstractAppender*> appenders;
    // Guards the other members. Appenders are called with it held, so they must not register or
    // remove appenders on the same logger while they write.
    QMutex loggerMutex;
    // Whether records of a category also reach the general appenders; a missing entry counts as
    // no. Only the global logger's map is filled and read.
    QMap<QString, bool> categories;
    // An appender stands here under one category at most, but it may be in the general list as
    // well.
    QMultiMap<QString, AbstractAppender*> categoryAppenders;
    QString defaultCategory;
};

Logger::Logger()
    : d(new LoggerPrivate)
{
}

Logger::Logger(const QString& defaultCategory)
    : d(new LoggerPrivate)
{
    d->defaultCategory = defaultCategory;
}

Logger::~Logger()
{
    {
        QMutexLocker locker(&d->loggerMutex);
        // The logger owns its appenders. One that is in both lists would be deleted twice without
        // the set.
        QSet<AbstractAppender*> owned;
        for (AbstractAppender* appender : qAsConst(d->appenders))
            owned.insert(appender);
        for (AbstractAppender* appender : qAsConst(d->categoryAppenders))
            owned.insert(appender);
        qDeleteAll(owned);
        d->appenders.clear();
        d->categoryAppenders.clear();
    }
    // The mutex lives in d, so the block above has to release it first.
    delete d;
}

Logger* Logger::globalInstance()
{
    if (Logger* logger = currentGlobalLogger())
        return logger;
    QWriteLocker locker(&globalInstanceLock);
    // Tested again because another thread may have created the logger between the release of the
    // read lock and the taking of this one.
    if (!globalLogger) {
        globalLogger = new Logger;
        // Qt's messages come through this logger only from its first use on.
        qInstallMessageHandler(qtMessageHandler);
        qAddPostRoutine(destroyGlobalLogger);
    }
    return globalLogger;
}

Logger* cuteLoggerInstance()
{
    return Logger::globalInstance();
}

QString Logger::levelToString(LogLevel level)
{
    switch (level) {
    case Trace: return QStringLiteral("Trace");
    case Debug: return QStringLiteral("Debug");
    case Info: return QStringLiteral("Info");
    case Warning: return QStringLiteral("Warning");
    case Error: return QStringLiteral("Error");
    case Fatal: return QStringLiteral("Fatal");
    }
    return QString();
}

// Case and outer spaces do not matter: " Warning " gives Warning. Unknown text falls through to
// Debug, just as "debug" does.
Logger::LogLevel Logger::levelFromString(const QString& text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("trace"))
        return Trace;
    if (name == QLatin1String("info"))
        return Info;
    if (name == QLatin1String("warning"))
        return Warning;
    if (name == QLatin1String("error"))
        return Error;
    if (name == QLatin1String("fatal"))
        return Fatal;
    return Debug;
}

// Hands the appender over to the logger, whose destructor deletes it. A second registration is
// refused with a note and changes nothing.
void Logger::registerAppender(AbstractAppender* appender)
{
    QMutexLocker locker(&d->loggerMutex);
    if (d->appenders.contains(appender)) {
        writeToStderr("Trying to register appender that was already registered\n");
        return;
    }
    d->appenders.append(appender);
}

void Logger::registerCategoryAppender(const QString& category, AbstractAppender* appender)
{
    QMutexLocker locker(&d->loggerMutex);
    // The search covers every category, so an appender cannot be moved to another one without
    // removeAppender() first.
    for (AbstractAppender* registered : qAsConst(d->categoryAppenders)) {
        if (registered == appender) {
            writeToStderr("Trying to register appender that was already registered\n");
            return;
        }
    }
    d->categoryAppenders.insert(category, appender);
}

// Takes the appender out of both lists without deleting it, so the caller owns it again. As
// write() holds the same mutex, no write through this logger is still using the appender on
// return.
void Logger::removeAppender(AbstractAppender* appender)
{
    QMutexLocker locker(&d->loggerMutex);
    d->appenders.removeAll(appender);
    for (auto it = d->categoryAppenders.begin(); it != d->categoryAppenders.end();) {
        if (it.value() == appender)
            it = d->categoryAppenders.erase(it);
        else
            ++it;
    }
}

void Logger::logToGlobalInstance(const QString& category, bool logToGlobal)
{
    Logger* global = globalInstance();
    // The setting is kept on the global logger whichever logger is asked, since write() looks it
    // up only there.
    if (global != this) {
        global->logToGlobalInstance(category, logToGlobal);
        return;
    }
    QMutexLocker locker(&d->loggerMutex);
    d->categories.insert(category, logToGlobal);
}

void Logger::setDefaultCategory(const QString& category)
{
    QMutexLocker locker(&d->loggerMutex);
    d->defaultCategory = category;
}

QString Logger::defaultCategory() const
{
    QMutexLocker locker(&d->loggerMutex);
    return d->defaultCategory;
}

// For a category "net" on a local logger without a default category, the "net" appenders here get
// the record, the general ones here do not, and the global logger gets it next. There its own
// "net" appenders take it, and the general ones too if "net" is linked.
void Logger::write(const QDateTime& time, LogLevel level, const char* file, int line,
                   const char* function, const char* category, const QString& message,
                   bool fromLocalInstance)
{
    if (WriteScope::active(this)) {
        writeToStderr(fallbackLine(level, function, message).toLocal8Bit());
        // A Fatal record must end the process on this short path as well.
        if (level == Fatal)
            std::abort();
        return;
    }
    // Read before taking the logger mutex: the global lock is always taken first.
    const bool isGlobal = currentGlobalLogger() == this;

    // Held to the end, forwarding included, so the appenders of one logger get its records one at
    // a time.
    QMutexLocker locker(&d->loggerMutex);
    WriteScope scope(this);

    // A null pointer gives a null string, which stands for no category; an empty name still counts
    // as one.
    QString logCategory = QString::fromLatin1(category);
    if (logCategory.isNull() && !d->defaultCategory.isNull())
        logCategory = d->defaultCategory;
    const bool linked = isGlobal && d->categories.value(logCategory, false);
    bool written = false;

    if (!logCategory.isNull()) {
        QList<AbstractAppender*> appenders = d->categoryAppenders.values(logCategory);
        if (appenders.isEmpty()) {
            // No note where a missing category appender is normal: default and linked categories
            // go on to the general appenders, and a forwarded record has already been through its
            // local logger.
            if (logCategory != d->defaultCategory && !linked && !fromLocalInstance) {
                writeToStderr("No appenders associated with category "
                              + logCategory.toLocal8Bit() + '\n');
            }
        } else {
            // The multi-map lists the newest first.
            for (int i = appenders.size() - 1; i >= 0; --i)
                appenders.at(i)->write(time, level, file, line, function, logCategory, message);
            written = true;
        }
    }

    if (logCategory.isNull() || logCategory == d->defaultCategory || linked) {
        if (!d->appenders.isEmpty()) {
            for (AbstractAppender* appender : qAsConst(d->appenders))
                appender->write(time, level, file, line, function, logCategory, message);
            written = true;
        } else if (!noAppendersReported.exchange(true)) {
            writeToStderr("No appenders registered with logger\n");
        }
    }

    // Records without a category stay with the local logger. The last argument marks the record as
    // forwarded, and the global logger does not forward again, so this goes one level deep.
    if (!logCategory.isNull() && !isGlobal) {
        globalInstance()->write(time, level, file, line, function,
                                logCategory.toLatin1().constData(), message, true);
    }

    if (!written && !fromLocalInstance)
        writeToStderr(fallbackLine(level, function, message).toLocal8Bit());

    if (level == Fatal)
        std::abort();
}

void Logger::write(LogLevel level, const char* file, int line, const char* function,
                   const char* category, const QString& message)
{
    write(QDateTime::currentDateTime(), level, file, line, function, category, message);
}

// Writes nothing itself: the text reaches the logger when the returned stream flushes, at the
// latest when it is destroyed at the end of the statement.
QDebug Logger::write(LogLevel level, const char* file, int line, const char* function,
                     const char* category)
{
    LogDevice& device = threadLogDevice();
    device.startStatement(this, level, file, line, function, category);
    return QDebug(&device);
}

// Does not return, because a Fatal write ends in std::abort().
void Logger::writeAssert(const char* file, int line, const char* function, const char* condition)
{
    write(Fatal, file, line, function, nullptr,
          QStringLiteral("ASSERT: \"%1\"").arg(QString::fromLatin1(condition)));
}

// The arguments must match the format. Text that may hold percent signs belongs in the QString
// overload, which does no formatting.
void CuteMessageLogger::write(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const QString message = QString::vasprintf(format, args);
    va_end(args);
    m_logger->write(m_level, m_file, m_line, m_function, m_category, message);
}

void CuteMessageLogger::write(const QString& message) const
{
    m_logger->write(m_level, m_file, m_line, m_function, m_category, message);
}

QDebug CuteMessageLogger::write() const
{
    return m_logger->write(m_level, m_file, m_line, m_function, m_category);
}

LoggerTimingHelper::LoggerTimingHelper(Logger* logger, Logger::LogLevel level, const char* file,
                                       int line, const char* function)
    : m_logger(logger), m_level(level), m_file(file), m_line(line), m_function(function)
{
}

// The record is written when the helper goes out of scope, so its lifetime sets the span measured.
// Without a start() the timer is invalid and the time is given as 0.
LoggerTimingHelper::~LoggerTimingHelper()
{
    const qint64 elapsed = m_timer.isValid() ? m_timer.elapsed() : 0;
    m_logger->write(m_level, m_file, m_line, m_function, nullptr,
                    elapsedText(m_block, m_function, elapsed, m_mode));
}

// With no block name, elapsedText() names the function instead.
void LoggerTimingHelper::start()
{
    start(QString());
}

void LoggerTimingHelper::start(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_block = QString::vasprintf(format, args);
    va_end(args);
    // Started last, so the formatting of the name is not counted.
    m_timer.start();
}

void LoggerTimingHelper::start(const QString& block)
{
    m_block = block;
    m_timer.start();
}

void LoggerTimingHelper::start(Logger::TimingMode mode, const QString& block)
{
    m_mode = mode;
    start(block);
}

QString LoggerTimingHelper::elapsedText(const QString& block, const char* function,
                                        qint64 elapsedMs, Logger::TimingMode mode)
{
    QString text = block.isEmpty()
        ? QStringLiteral("Function %1 finished in ").arg(AbstractStringAppender::stripFunctionName(function))
        : QStringLiteral("\"%1\" finished in ").arg(block);
    // In a mode other than TimingMs, 9999 gives "9999 ms." and 12700 gives "12 s.", as the
    // division drops the rest. TimingMs keeps "12700 ms.".
    if (elapsedMs < 10000 || mode == Logger::TimingMs)
        text += QStringLiteral("%1 ms.").arg(elapsedMs);
    else
        text += QStringLiteral("%1 s.").arg(elapsedMs / 1000);
    return text;
}
