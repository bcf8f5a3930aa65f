/*
 * Checks how much memory a process may still take under its memory cgroup, with small fake cgroup
 * trees in place of the system's. The table test passes cgroupHeadroom() a root directory and the
 * text of a membership list, and layOut() builds a new tree for each row. The last test points
 * QOVRA_CGROUP_ROOT at a fake tree instead, so that the calls without arguments can be checked
 * against known numbers.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "memorylimit.h"
#include "testsupport.h"
#include "util.h"

namespace {

// Files of a fake cgroup tree, "relative path=content" each.
void layOut(const QString& root, const QStringList& files)
{
    // "box/app/memory.max=100000000" becomes the file box/app/memory.max holding 100000000 and a
    // newline. Missing directories are made on the way.
    for (const QString& file : files) {
        const QString path = QDir(root).filePath(file.section('=', 0, 0));
        QDir().mkpath(QFileInfo(path).path());
        TestSupport::writeFile(path, file.section('=', 1).toUtf8() + '\n');
    }
}

} // namespace

// A container's memory cgroup limits what the process may take, below what the machine has free.
class TestMemoryLimit : public QObject
{
    Q_OBJECT

private slots:
    void headroomOfTheTightestLimit_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<qint64>("headroom");
        // Rows with version 2 at the root of the tree list this file. The mixed row leaves it out
        // and keeps its version 2 files under unified/.
        const QString v2 = "cgroup.controllers=memory";
        QTest::newRow("v2 limit") << QByteArray("0::/box/app\n")
                                  << QStringList{v2, "box/app/memory.max=100000000", "box/app/memory.current=60000000"}
                                  << qint64(40000000);
        // The parent leaves 50000000 - 45000000 = 5000000 and the process's own group 60000000, so
        // the ancestor decides.
        QTest::newRow("v2 tighter above") << QByteArray("0::/box/app\n")
                                          << QStringList{v2, "box/memory.max=50000000", "box/memory.current=45000000",
                                                         "box/app/memory.max=100000000",
                                                         "box/app/memory.current=40000000"}
                                          << qint64(5000000);
        QTest::newRow("v2 without limit") << QByteArray("0::/box\n")
                                          << QStringList{v2, "box/memory.max=max", "box/memory.current=7"} << qint64(-1);
        QTest::newRow("v2 beside v1") << QByteArray("4:cpu:/\n0::/box\n")
                                      << QStringList{"unified/box/memory.max=3000", "unified/box/memory.current=1000"}
                                      << qint64(2000);
        // 1000 - 5000 is negative, but the result stops at 0, because -1 already means that no
        // limit applies.
        QTest::newRow("v2 used past its limit") << QByteArray("0::/box\n")
                                                << QStringList{v2, "box/memory.max=1000", "box/memory.current=5000"}
                                                << qint64(0);
        QTest::newRow("v1 limit") << QByteArray("5:cpu:/\n4:memory:/box\n0::/\n")
                                  << QStringList{"memory/box/memory.limit_in_bytes=80000000",
                                                 "memory/box/memory.usage_in_bytes=30000000"}
                                  << qint64(50000000);
        // This number is 2^63 - 4096, which version 1 reports when no limit is set, so it must not
        // be taken as a real limit.
        QTest::newRow("v1 without limit") << QByteArray("4:memory:/box\n")
                                          << QStringList{"memory/box/memory.limit_in_bytes=9223372036854771712",
                                                         "memory/box/memory.usage_in_bytes=30000000"}
                                          << qint64(-1);
        QTest::newRow("no memory cgroup") << QByteArray("4:cpu:/box\n0::/\n") << QStringList{v2} << qint64(-1);
        // The ".." must not climb above the given root. The files at the root itself count: 1000 -
        // 10 = 990.
        QTest::newRow("path out of the tree") << QByteArray("0::/../outside\n")
                                              << QStringList{v2, "memory.max=1000", "memory.current=10"}
                                              << qint64(990);
        QTest::newRow("unreadable numbers") << QByteArray("0::/box\n")
                                            << QStringList{v2, "box/memory.max=lots", "box/memory.current=-"}
                                            << qint64(-1);
    }

    void headroomOfTheTightestLimit()
    {
        QFETCH(QByteArray, own);
        QFETCH(QStringList, files);
        QFETCH(qint64, headroom);
        QTemporaryDir root;
        layOut(root.path(), files);
        QCOMPARE(MemoryLimit::cgroupHeadroom(root.path(), own), headroom);
    }

    // The machine's free memory is not all the process may take.
    void containerLimitMakesMemoryLowAndLeavesNoRoomForACopy()
    {
        QTemporaryDir root;
        TestSupport::layOutMemoryCgroup(root.path(), "140000000", "100000000");
        // The guard removes the variable even when a failed check returns early.
        qputenv("QOVRA_CGROUP_ROOT", QFile::encodeName(root.path()));
        auto unset = qScopeGuard([] { qunsetenv("QOVRA_CGROUP_ROOT"); });
        QCOMPARE(MemoryLimit::cgroupHeadroom(), qint64(40000000));
        // 40000000 / 1024 is 39062 KiB. It is an upper bound, since the machine itself may have
        // less free.
        QVERIFY(Util::availableMemoryKiB() <= 40000000 / 1024);
        QVERIFY(Util::isMemoryLow());
        // A megabyte cannot hold a copy of a process that holds more.
        TestSupport::layOutMemoryCgroup(root.path(), "101000000", "100000000");
        QVERIFY(MemoryLimit::residentBytes() > 1000000);
        QVERIFY(!MemoryLimit::copyOfTheProcessFits());
        // The tree is rewritten under the same root, so the limit has to be read again on each
        // call; a remembered value would fail here.
        TestSupport::layOutMemoryCgroup(root.path(), "max", "100000000");
        QCOMPARE(MemoryLimit::cgroupHeadroom(), qint64(-1));
        QVERIFY(MemoryLimit::copyOfTheProcessFits());
    }
};

QTEST_GUILESS_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
