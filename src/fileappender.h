#ifndef FILEAPPENDER_H
#define FILEAPPENDER_H

#include "abstractstringappender.h"

#include <QFile>

// Appends records to a text file, opened on the first record and flushed after each.
class FileAppender : public AbstractStringAppender
{
public:
    explicit FileAppender(const QString& fileName = QString());
    ~FileAppender() override;

    QString fileName() const;
    void setFileName(const QString& fileName);

    bool openFile();
    void closeFile();

protected:
    void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                const char* function, const QString& category, const QString& message) override;

private:
    bool openFileLocked();

    QFile m_logFile;
    mutable QMutex m_logFileMutex;
};

#endif
