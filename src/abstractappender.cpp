/*
 * Filters records by level and serialises their output under two separate mutexes, so changing the
 * level does not wait for a slow append().
 */
#include "abstractappender.h"

Logger::LogLevel AbstractAppender::detailsLevel() const
{
    QMutexLocker locker(&m_detailsLevelMutex);
    return m_detailsLevel;
}

void AbstractAppender::setDetailsLevel(Logger::LogLevel level)
{
    QMutexLocker locker(&m_detailsLevelMutex);
    m_detailsLevel = level;
}

void AbstractAppender::setDetailsLevel(const QString& level)
{
    setDetailsLevel(Logger::levelFromString(level));
}

void AbstractAppender::write(const QDateTime& time, Logger::LogLevel level, const char* file,
                             int line, const char* function, const QString& category,
                             const QString& message)
{
    if (level < detailsLevel())
        return;
    // Held throughout append(), which therefore must not write a passing record to this same
    // appender: QMutex is not recursive and would deadlock.
    QMutexLocker locker(&m_writeMutex);
    append(time, level, file, line, function, category, message);
}
