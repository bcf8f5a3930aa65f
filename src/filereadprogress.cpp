/*
 * Follows another reader's progress through /proc: permille() finds a descriptor of this process
 * that links to the file and turns its offset into thousandths. endForReader() uses the same
 * descriptor to put an empty pipe in the file's place.
 */
#include "filereadprogress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kDescriptors = QStringLiteral("/proc/self/fd");
const QString kDescriptorInfo = QStringLiteral("/proc/self/fdinfo/");

} // namespace

FileReadProgress::FileReadProgress(const QString& path)
    : m_path(QFileInfo(path).canonicalFilePath())
    , m_size(QFileInfo(path).size())
{
}

int FileReadProgress::permille()
{
    if (m_path.isEmpty() || m_size <= 0)
        return m_permille;
    // The reader closes and opens the file again between its passes.
    if (m_descriptor.isEmpty() || !holdsFile(m_descriptor)) {
        m_descriptor.clear();
        const QStringList descriptors = QDir(kDescriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& descriptor : descriptors) {
            if (holdsFile(descriptor)) {
                m_descriptor = descriptor;
                break;
            }
        }
    }
    if (!m_descriptor.isEmpty()) {
        const qint64 position = positionOf(m_descriptor);
        // Offset 512 of 2048 bytes gives 250. The maximum keeps the value from dropping when a new
        // pass starts at offset 0.
        m_permille = qMax(m_permille, int(qBound<qint64>(0, position * 1000 / m_size, 1000)));
    }
    return m_permille;
}

bool FileReadProgress::endForReader()
{
    // Called for its side effect: it refreshes m_descriptor.
    permille();
    if (m_descriptor.isEmpty())
        return false;
    // The read end of a pipe no one writes to: every read gives end of file.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    ::close(ends[1]);
    // The number is checked again just before it is replaced, as it may have come to stand for
    // another file. dup3 keeps the number, so the reader goes on using it unaware.
    const bool ended = holdsFile(m_descriptor) && ::dup3(ends[0], m_descriptor.toInt(), O_CLOEXEC) >= 0;
    ::close(ends[0]);
    m_descriptor.clear();
    return ended;
}

bool FileReadProgress::holdsFile(const QString& descriptor) const
{
    return QFile::symLinkTarget(kDescriptors + QLatin1Char('/') + descriptor) == m_path;
}

qint64 FileReadProgress::positionOf(const QString& descriptor) const
{
    QFile info(kDescriptorInfo + descriptor);
    if (!info.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = info.readLine();
    // The first line looks like "pos:" followed by the offset in decimal.
    return line.startsWith("pos:") ? line.mid(4).trimmed().toLongLong() : 0;
}
