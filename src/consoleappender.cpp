/*
 * Formats log records through the base class and writes them to standard error in the locale's
 * 8-bit encoding, one flush per record.
 */
#include "consoleappender.h"

#include <cstdio>

ConsoleAppender::ConsoleAppender()
{
    // The pattern ends with its own line break, because append() writes the text as it comes and
    // adds none.
    setFormat(QStringLiteral("[%{type:-7}] <%{function}> %{message}\n"));
}

QString ConsoleAppender::format() const
{
    // The variable is read on every call, so a change during the run takes effect. Qt patterns
    // carry no line end, hence the one added here.
    if (!m_ignoreEnvPattern) {
        const QString envPattern = QString::fromLocal8Bit(qgetenv("QT_MESSAGE_PATTERN"));
        if (!envPattern.isEmpty())
            return envPattern + QLatin1Char('\n');
    }
    return AbstractStringAppender::format();
}

void ConsoleAppender::ignoreEnvironmentPattern(bool ignore)
{
    m_ignoreEnvPattern = ignore;
}

void ConsoleAppender::append(const QDateTime& time, Logger::LogLevel level, const char* file,
                             int line, const char* function, const QString& category,
                             const QString& message)
{
    const QByteArray text = formattedString(time, level, file, line, function, category, message)
                                .toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}
