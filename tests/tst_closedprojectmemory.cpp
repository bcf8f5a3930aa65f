#include <QTemporaryDir>
#include <QtTest>

#include "mltcontroller.h"
#include "testsupport.h"

using Mlt::Controller;

// A project the engine opened and closed again gives back what it took: opened a
// hundred times, the heap holds no more than after the first few.
class TestClosedProjectMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video;

    Controller& mlt() { return Controller::singleton(); }

    // A project of two clips of the video, one in the media bin and one on a track.
    QString writeProject(const QString& name, const QString& element)
    {
        const QString clip = QString("<%1 id=\"%2\"><property name=\"resource\">%3</property></%1>");
        const QString xml = QString("<mlt LC_NUMERIC=\"C\">%1%2"
                                    "<playlist id=\"main_bin\"><property name=\"xml_retain\">1</property>"
                                    "<entry producer=\"bin\"/></playlist>"
                                    "<playlist id=\"track\"><entry producer=\"timeline\"/></playlist>"
                                    "<tractor id=\"root\"><track producer=\"track\"/></tractor></mlt>")
                                .arg(clip.arg(element, "bin", m_video), clip.arg(element, "timeline", m_video));
        const QString path = m_dir.filePath(name);
        TestSupport::writeFile(path, xml.toUtf8());
        return path;
    }

    bool openAndClose(const QString& project)
    {
        const bool opened = mlt().open(project, project) == 0;
        mlt().close();
        Controller::purgeMemoryPool();
        return opened;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"));
        QVERIFY(!m_video.isEmpty());
    }

    void cleanupTestCase() { mlt().close(); }

    void hundredOpensOfAProjectKeepTheHeapOfTheFirst_data()
    {
        QTest::addColumn<QString>("element");
        // A chain kept the list of its source's property names past its close.
        QTest::newRow("chains") << "chain";
        // The resampler the loader attaches to every clip kept its service.
        QTest::newRow("producers") << "producer";
    }

    void hundredOpensOfAProjectKeepTheHeapOfTheFirst()
    {
        QFETCH(QString, element);
        const QString project = writeProject(element + ".mlt", element);
        for (int i = 0; i < 10; ++i)
            QVERIFY(openAndClose(project));
        const qint64 before = TestSupport::heapInUse();
        for (int i = 0; i < 100; ++i)
            QVERIFY2(openAndClose(project), qPrintable(QString("open %1 failed").arg(i + 11)));
        const qint64 grown = TestSupport::heapInUse() - before;
        // What was left behind came to about 50 KB an open for chains, 20 KB for
        // producers; what the engine's decoder still leaves is about 5 KB (10 KB
        // once on a loaded machine).
        QVERIFY2(grown < 1500 * 1000,
                 qPrintable(QString("the heap grew by %1 KB over 100 opens").arg(grown / 1000)));
    }
};

QTEST_MAIN(TestClosedProjectMemory)
#include "tst_closedprojectmemory.moc"
