/*
 * Checks how an unfinished export file is named, accepted and cleared away, using real files in a
 * temporary directory. One encoded video supplies the bytes for the finish rows, which write it
 * whole, cut it or leave it out before asking for the rename. The list of remembered partial names
 * outlives a single test function, so both tests that fill it also end with it empty; a name left
 * behind would break the exact list comparison of the next one.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "jobs/partialoutput.h"
#include "mltcontroller.h"
#include "testsupport.h"

using namespace TestSupport;

// An export's file before it is complete: its name beside the target, the checks
// it passes before it takes the target's name, and the leftovers of a run that ended early.
class TestPartialOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the one complete video, made in initTestCase and only read afterwards.
    QString m_video;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        // The index at the end, so that a cut-off copy has none (as after a full disk).
        m_video = makeMedia(m_dir.filePath("whole.mp4"), {"testsrc2=size=320x240:rate=25:duration=2"},
                            {"-c:v", "libx264", "-preset", "ultrafast"});
        QVERIFY(!m_video.isEmpty());
        // Guards the "cut off" row: with the index in front, the first two thirds of the file
        // could still open and the row would prove nothing.
        QVERIFY(!moovBeforeMdat(m_video));
    }

    void partialNameSitsBesideTheTargetWithItsSuffix()
    {
        const QString target = m_dir.filePath("my film.final.mov");
        const QString partial = PartialOutput::nameFor(target);
        QCOMPARE(QFileInfo(partial).path(), m_dir.path());
        QCOMPARE(QFileInfo(partial).suffix(), QString("mov"));
        // Only the part after the last dot counts as the suffix, so the marker goes between "my
        // film.final" and ".mov" and the earlier dot stays in the name.
        QVERIFY(QFileInfo(partial).fileName().startsWith("my film.final.partial-"));
        QVERIFY(partial != target);
        QVERIFY(PartialOutput::isPartialName(partial));
        QVERIFY(!PartialOutput::isPartialName(target));
        // The same target gives a different name on a second call, so two runs towards one target
        // do not write into the same file.
        QVERIFY(PartialOutput::nameFor(target) != partial);
    }

    void onlyACompleteFileTakesTheTargetsName_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("reason");
        QTest::newRow("complete") << "complete" << QString();
        QTest::newRow("missing") << "missing" << "no output file was written";
        QTest::newRow("empty") << "empty" << "the output file is empty";
        QTest::newRow("cut off") << "cut off" << "the output file does not open";
    }

    void onlyACompleteFileTakesTheTargetsName()
    {
        QFETCH(QString, written);
        QFETCH(QString, reason);
        const QString target = m_dir.filePath(QString("film-%1.mp4").arg(QTest::currentDataTag()));
        // The target exists beforehand, so a refused finish must leave these bytes alone and an
        // accepted one must replace them.
        writeFile(target, "earlier work");
        const QString partial = PartialOutput::nameFor(target);
        const QByteArray whole = readFile(m_video);
        // The "missing" row matches no branch, so no partial file exists for it. For "cut off", a
        // 90000 byte video would be written as its first 60000 bytes.
        if (written == "complete")
            writeFile(partial, whole);
        else if (written == "empty")
            writeFile(partial, QByteArray());
        else if (written == "cut off")
            writeFile(partial, whole.left(whole.size() * 2 / 3));
        QString why;
        // The result is true exactly for the row without a reason, and the reason text must then
        // stay empty too.
        QCOMPARE(PartialOutput::finish(partial, target, &why), reason.isEmpty());
        QCOMPARE(why, reason);
        QCOMPARE(readFile(target), reason.isEmpty() ? whole : QByteArray("earlier work"));
        if (reason.isEmpty())
            QVERIFY(!QFileInfo::exists(partial));
    }

    void startRemovesOnlyListedPartialFiles()
    {
        const QString target = m_dir.filePath("left.mp4");
        writeFile(target, "finished before");
        const QString partial = PartialOutput::nameFor(target);
        writeFile(partial, "cut off by a crash");
        PartialOutput::remember(partial);
        // A listed name of another shape is never a partial file: it stays.
        PartialOutput::remember(target);
        const QString unlisted = PartialOutput::nameFor(m_dir.filePath("other.mp4"));
        writeFile(unlisted, "not ours");
        QCOMPARE(PartialOutput::remembered(), QStringList({partial, target}));

        // Only deleted files are returned. The listed target is kept on disk and absent from the
        // result, yet its entry leaves the list as well.
        QCOMPARE(PartialOutput::removeLeftovers(), QStringList {partial});
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(readFile(target), QByteArray("finished before"));
        QCOMPARE(readFile(unlisted), QByteArray("not ours"));
        QVERIFY(PartialOutput::remembered().isEmpty());
    }

    void forgottenNamesLeaveTheList()
    {
        const QString a = PartialOutput::nameFor(m_dir.filePath("a.mp4"));
        const QString b = PartialOutput::nameFor(m_dir.filePath("b.mp4"));
        PartialOutput::remember(a);
        PartialOutput::remember(b);
        // Remembering a name again neither adds a second entry nor moves it to the end, so one
        // forget is enough to drop it.
        PartialOutput::remember(a);
        QCOMPARE(PartialOutput::remembered(), QStringList({a, b}));
        PartialOutput::forget(a);
        QCOMPARE(PartialOutput::remembered(), QStringList {b});
        PartialOutput::forget(b);
        QVERIFY(PartialOutput::remembered().isEmpty());
    }
};

QTEST_MAIN(TestPartialOutput)
#include "tst_partialoutput.moc"
