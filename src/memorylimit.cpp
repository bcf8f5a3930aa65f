/*
 * Works out how many bytes the process may still take under its memory cgroups, and from that
 * whether a second copy of it would fit. The lines of /proc/self/cgroup are split into controllers
 * and path, each memory entry is looked up in the v2 or v1 layout, and the smallest headroom of
 * the folder and its parents wins. Throughout, -1 means that no limit is known, so values are
 * combined with tighter and never with a plain minimum.
 */
#include "memorylimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <unistd.h>

namespace {

// A number a cgroup file holds; -1 for "max", a missing or unreadable file.
qint64 readNumber(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // 64 bytes are more than a 64-bit decimal number needs. The word "max" fails the conversion
    // and so becomes -1.
    const qint64 value = file.read(64).trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

// The smaller of two headrooms, -1 standing for none.
qint64 tighter(qint64 a, qint64 b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return qMin(a, b);
}

// The cgroup path and the folders above it, up to the root of the hierarchy.
QStringList selfAndParents(QString path)
{
    QStringList paths;
    path = QDir::cleanPath(QLatin1Char('/') + path);
    // A path that climbs out of the hierarchy: only its top still limits.
    if (path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return {QStringLiteral("/")};
    // For "/a/b" the list is "/a/b", "/a", "/". Parents matter because a limit on any of them also
    // binds the folders below.
    while (true) {
        paths << path;
        if (path == QLatin1String("/"))
            break;
        path = path.section(QLatin1Char('/'), 0, -2);
        if (path.isEmpty())
            path = QStringLiteral("/");
    }
    return paths;
}

qint64 headroomAt(const QString& limitFile, const QString& usageFile)
{
    const qint64 limit = readNumber(limitFile);
    if (limit < 0)
        return -1;
    // v1 writes a huge number for no limit.
    if (limit >= (qint64(1) << 60))
        return -1;
    // Usage above the limit gives 0, not a negative number, which would read as no limit: a limit
    // of 1000 with 1200 used leaves 0. Unreadable usage counts as 0 used.
    return qMax<qint64>(0, limit - qMax<qint64>(0, readNumber(usageFile)));
}

}

qint64 MemoryLimit::cgroupHeadroom()
{
    const QByteArray root = qgetenv("QOVRA_CGROUP_ROOT");
    QFile own(QStringLiteral("/proc/self/cgroup"));
    if (!own.open(QIODevice::ReadOnly))
        return -1;
    return cgroupHeadroom(root.isEmpty() ? QStringLiteral("/sys/fs/cgroup") : QString::fromLocal8Bit(root),
                          own.read(64 * 1024));
}

qint64 MemoryLimit::cgroupHeadroom(const QString& root, const QByteArray& ownCgroups)
{
    qint64 headroom = -1;
    // Lines of "id:controllers:path": "0::path" for v2, "N:...memory...:path" for v1.
    for (const QByteArray& line : ownCgroups.split('\n')) {
        const int first = line.indexOf(':');
        const int second = line.indexOf(':', first + 1);
        if (first < 0 || second < 0)
            continue;
        // In "5:cpu,memory:/x" the colons are at 1 and 12, which leaves "cpu,memory". Later colons
        // stay part of the path.
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QString path = QString::fromUtf8(line.mid(second + 1).trimmed());
        if (line.startsWith("0::"))
            headroom = tighter(headroom, headroomV2(root, path));
        else if (controllers.split(',').contains("memory"))
            headroom = tighter(headroom, headroomV1(root, path));
    }
    return headroom;
}

qint64 MemoryLimit::headroomV2(const QString& root, const QString& path)
{
    // Beside the v1 hierarchies the v2 one is under "unified".
    const QString top = QFileInfo::exists(QDir(root).filePath("cgroup.controllers"))
                            ? root
                            : QDir(root).filePath("unified");
    qint64 headroom = -1;
    for (const QString& folder : selfAndParents(path)) {
        // The leading slash is dropped because QDir::filePath returns an absolute path unchanged,
        // which would lose the hierarchy's folder.
        const QString at = QDir(top).filePath(folder.mid(1));
        headroom = tighter(headroom, headroomAt(QDir(at).filePath("memory.max"), QDir(at).filePath("memory.current")));
    }
    return headroom;
}

qint64 MemoryLimit::headroomV1(const QString& root, const QString& path)
{
    qint64 headroom = -1;
    for (const QString& folder : selfAndParents(path)) {
        const QString at = QDir(QDir(root).filePath("memory")).filePath(folder.mid(1));
        headroom = tighter(headroom, headroomAt(QDir(at).filePath("memory.limit_in_bytes"),
                                                QDir(at).filePath("memory.usage_in_bytes")));
    }
    return headroom;
}

qint64 MemoryLimit::residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages: 2000 pages of 4096 bytes are 8192000 bytes.
    const QList<QByteArray> fields = statm.read(256).split(' ');
    return fields.value(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

bool MemoryLimit::copyOfTheProcessFits()
{
    const qint64 headroom = cgroupHeadroom();
    // The comparison is strict: headroom equal to the resident size does not count as enough.
    return headroom < 0 || headroom > residentBytes();
}
