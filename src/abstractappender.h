#ifndef ABSTRACTAPPENDER_H
#define ABSTRACTAPPENDER_H

#include "logger.h"

#include <QMutex>

// A destination for log records. Records below the details level are dropped;
// the others reach append() one at a time.
class AbstractAppender
{
    Q_DISABLE_COPY(AbstractAppender)
public:
    AbstractAppender() = default;
    virtual ~AbstractAppender() = default;

    Logger::LogLevel detailsLevel() const;
    void setDetailsLevel(Logger::LogLevel level);
    void setDetailsLevel(const QString& level);

    void write(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
               const char* function, const QString& category, const QString& message);

protected:
    virtual void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                        const char* function, const QString& category, const QString& message) = 0;

private:
    QMutex m_writeMutex;
    Logger::LogLevel m_detailsLevel = Logger::Debug;
    mutable QMutex m_detailsLevelMutex;
};

#endif
