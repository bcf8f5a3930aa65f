#include "outputwatch.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kCheckMs = 1000;
// Checks in a row without growth on a full disk before the output counts as stuck.
constexpr int kStalledChecks = 3;
// Less than a muxer's write buffer: nothing more can be written.
constexpr qint64 kNoRoom = 64 * 1024;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

OutputWatch::OutputWatch(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(kCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &OutputWatch::check);
}

void OutputWatch::start(const QString& path)
{
    m_path = path;
    m_size = -1;
    m_stalledChecks = 0;
    m_failed = false;
    if (!path.isEmpty())
        m_timer.start();
}

void OutputWatch::stop()
{
    m_timer.stop();
}

void OutputWatch::readLine(const QString& line)
{
    const QString error = writeError(line);
    if (!error.isEmpty())
        fail(error);
}

QString OutputWatch::writeError(const QString& line)
{
    // melt's consumer gives the negative error number of the failed write.
    static const QRegularExpression numbered(QStringLiteral("error writing (?:video|audio) frame: -(\\d+)"));
    const QRegularExpressionMatch match = numbered.match(line);
    if (match.hasMatch())
        return systemText(match.captured(1).toInt());
    for (int error : {ENOSPC, EFBIG, EDQUOT}) {
        const QString text = systemText(error);
        if (line.contains(text, Qt::CaseInsensitive))
            return text;
    }
    return QString();
}

void OutputWatch::check()
{
    const QFileInfo info(m_path);
    const qint64 size = info.exists() ? info.size() : 0;
    const QStorageInfo disk(info.absolutePath());
    const bool noRoom = disk.isValid() && disk.bytesAvailable() < kNoRoom;
    m_stalledChecks = noRoom && size == m_size ? m_stalledChecks + 1 : 0;
    m_size = size;
    if (m_stalledChecks >= kStalledChecks)
        fail(systemText(ENOSPC));
}

void OutputWatch::fail(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    m_timer.stop();
    emit failed(reason);
}
