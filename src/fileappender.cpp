/*
 * Writes log records to a file under one mutex, which the public methods and append() take before
 * they touch the file. The file opens lazily: append() goes through openFileLocked(), so a record
 * after closeFile() or setFileName() opens the file again, under the new name if it changed.
 */
#include "fileappender.h"

#include <cstdio>

FileAppender::FileAppender(const QString& fileName)
{
    setFileName(fileName);
}

FileAppender::~FileAppender()
{
    closeFile();
}

QString FileAppender::fileName() const
{
    QMutexLocker locker(&m_logFileMutex);
    return m_logFile.fileName();
}

void FileAppender::setFileName(const QString& fileName)
{
    QMutexLocker locker(&m_logFileMutex);
    m_logFile.close();
    m_logFile.setFileName(fileName);
}

bool FileAppender::openFile()
{
    QMutexLocker locker(&m_logFileMutex);
    return openFileLocked();
}

void FileAppender::closeFile()
{
    QMutexLocker locker(&m_logFileMutex);
    m_logFile.close();
}

// The caller must already hold m_logFileMutex; locking it again here would deadlock, since the
// mutex is not recursive.
bool FileAppender::openFileLocked()
{
    if (m_logFile.isOpen())
        return true;
    // An empty name counts as a failure. Append mode keeps what earlier runs wrote.
    if (m_logFile.fileName().isEmpty()
            || !m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return false;
    }
    return true;
}

void FileAppender::append(const QDateTime& time, Logger::LogLevel level, const char* file,
                          int line, const char* function, const QString& category,
                          const QString& message)
{
    QMutexLocker locker(&m_logFileMutex);
    // This record goes no further, but the next one tries to open the file again.
    if (!openFileLocked()) {
        const QByteArray text = "<FileAppender::append> Cannot open the log file "
                                + m_logFile.fileName().toLocal8Bit() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
        return;
    }
    // Written straight to the file: a text stream keeps what a full disk refuses,
    // and the log would fill the memory instead.
    m_logFile.write(formattedString(time, level, file, line, function, category, message).toUtf8());
    m_logFile.flush();
}
