#ifndef MEMORYLIMIT_H
#define MEMORYLIMIT_H

#include <QString>
#include <QtGlobal>

// The memory the process may still take: a container's memory cgroup (v2's memory.max
// and memory.current, else v1's limit and usage) limits it below what the machine has
// free, and the kernel ends the process that passes it. QOVRA_CGROUP_ROOT names another
// folder laid out as /sys/fs/cgroup.
class MemoryLimit
{
public:
    // Bytes left below the tightest limit of the process's cgroup and those above it;
    // -1 when none limits it.
    static qint64 cgroupHeadroom();
    static qint64 cgroupHeadroom(const QString& root, const QByteArray& ownCgroups);
    // Bytes the process holds in memory now.
    static qint64 residentBytes();
    // Whether a copy of the process, which may come to hold as much again, fits.
    static bool copyOfTheProcessFits();

private:
    static qint64 headroomV2(const QString& root, const QString& path);
    static qint64 headroomV1(const QString& root, const QString& path);
};

#endif
