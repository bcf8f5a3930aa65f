#ifndef CONSOLEAPPENDER_H
#define CONSOLEAPPENDER_H

#include "abstractstringappender.h"

// Writes records to standard error. A non-empty QT_MESSAGE_PATTERN in the
// environment replaces the format unless told to ignore it.
class ConsoleAppender : public AbstractStringAppender
{
public:
    ConsoleAppender();

    QString format() const override;
    void ignoreEnvironmentPattern(bool ignore);

protected:
    void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                const char* function, const QString& category, const QString& message) override;

private:
    bool m_ignoreEnvPattern = false;
};

#endif
