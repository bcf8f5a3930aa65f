#ifndef FFMPEGERRORS_H
#define FFMPEGERRORS_H

#include <QMutexLocker>
#include <QString>
#include <QStringList>

// Collects the error lines ffmpeg logs on this thread while the object lives; other
// threads keep logging as before. One collector at a time in the process.
class FfmpegErrors
{
public:
    FfmpegErrors();
    ~FfmpegErrors();
    FfmpegErrors(const FfmpegErrors&) = delete;
    FfmpegErrors& operator=(const FfmpegErrors&) = delete;

    // The lines logged so far, one sentence per line.
    QStringList lines() const;

private:
    QMutexLocker m_lock;
    QString m_text;
};

#endif // FFMPEGERRORS_H
