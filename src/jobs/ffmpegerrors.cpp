/*
 * Routes ffmpeg's process-wide log callback through collect, which keeps error lines for the
 * thread owning the collector and passes other threads' lines to the default callback.
 */
#include "ffmpegerrors.h"

#include <QMutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

QMutex s_collecting;
thread_local QString* t_text = nullptr;

void collect(void* context, int level, const char* format, va_list arguments)
{
    if (!t_text) {
        av_log_default_callback(context, level, format, arguments);
        return;
    }
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    // No "[codec @ address]" prefix: the line is for the user.
    int prefix = 0;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    // Pieces are joined as they come, since ffmpeg may log one line in several calls; lines()
    // splits them.
    t_text->append(QString::fromUtf8(line));
}

} // namespace

// The lock is not recursive, so one thread must never hold two collectors.
FfmpegErrors::FfmpegErrors()
    : m_lock(&s_collecting)
{
    t_text = &m_text;
    av_log_set_callback(collect);
}

FfmpegErrors::~FfmpegErrors()
{
    av_log_set_callback(av_log_default_callback);
    t_text = nullptr;
}

QStringList FfmpegErrors::lines() const
{
    QStringList lines;
    for (const QString& line : m_text.split('\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}
