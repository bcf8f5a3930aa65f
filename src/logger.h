#ifndef LOGGER_H
#define LOGGER_H

// Temporary minimal logger: the full logger replaces this file and keeps the macros.
#include <QDebug>
#include <QString>

class Logger
{
public:
    enum LogLevel { Trace, Debug, Info, Warning, Error, Fatal };
};

class CuteMessageLogger
{
public:
    CuteMessageLogger(void*, Logger::LogLevel level, const char*, int, const char*, const char*)
        : m_level(level) {}
    QDebug write() const { return m_level >= Logger::Warning ? QDebug(QtWarningMsg) : QDebug(QtDebugMsg); }
private:
    Logger::LogLevel m_level;
};

inline void* cuteLoggerInstance() { return nullptr; }

#define LOG_TRACE   CuteMessageLogger(cuteLoggerInstance(), Logger::Trace,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_DEBUG   CuteMessageLogger(cuteLoggerInstance(), Logger::Debug,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_INFO    CuteMessageLogger(cuteLoggerInstance(), Logger::Info,    __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_WARNING CuteMessageLogger(cuteLoggerInstance(), Logger::Warning, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_ERROR   CuteMessageLogger(cuteLoggerInstance(), Logger::Error,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write
#define LOG_FATAL   CuteMessageLogger(cuteLoggerInstance(), Logger::Fatal,   __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write

#endif
