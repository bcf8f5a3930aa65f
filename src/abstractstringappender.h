#ifndef ABSTRACTSTRINGAPPENDER_H
#define ABSTRACTSTRINGAPPENDER_H

#include "abstractappender.h"

#include <QReadWriteLock>

// An appender that turns each record into one text through a pattern of
// placeholders such as "%{type:-7}", "%{function}" and "%{time}{HH:mm}".
class AbstractStringAppender : public AbstractAppender
{
public:
    AbstractStringAppender() = default;

    virtual QString format() const;
    void setFormat(const QString& format);

    // The shortened name of a compiler function signature: class and function,
    // without return type, parameters or template arguments.
    static QString stripFunctionName(const char* function);
    static QByteArray qCleanupFuncinfo(const char* function);

protected:
    QString formattedString(const QDateTime& time, Logger::LogLevel level, const char* file,
                            int line, const char* function, const QString& category,
                            const QString& message) const;

private:
    QString m_format = QStringLiteral("%{time}{yyyy-MM-ddTHH:mm:ss.zzz} [%{type:-7}] <%{function}> %{message}\n");
    mutable QReadWriteLock m_formatLock;
};

#endif
