#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <Mlt.h>

#include "filereadprogress.h"
#include "mltcontroller.h"
#include "testsupport.h"

// The engine reading a document is followed, and stopped, through the file it holds open.
class TestFileReadProgress : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
    }

    void withoutReaderNothingEnds()
    {
        const QString path = m_dir.filePath("unread.mlt");
        TestSupport::writeFile(path, TestSupport::manyEntriesXml(10).toUtf8());
        FileReadProgress progress(path);
        QVERIFY(!progress.endForReader());
        QCOMPARE(progress.permille(), 0);
    }

    // A document the engine takes minutes over: ended for it part way, its load
    // stops soon, refused, and lets go of the file.
    void endingTheFileStopsTheEngineLoad()
    {
        const QString path = m_dir.filePath("many.mlt");
        TestSupport::writeFile(path, TestSupport::manyEntriesXml(30000).toUtf8());
        FileReadProgress progress(path);
        std::atomic<bool> done {false};
        std::atomic<bool> valid {true};
        Mlt::Profile profile;
        std::thread load([&] {
            Mlt::Producer producer(profile, "xml", path.toUtf8().constData());
            valid = producer.is_valid();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(progress.permille() > 0 || done, 60000);
        const bool ended = progress.endForReader();
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        load.join();
        QVERIFY(ended);
        QVERIFY(!valid);
        QVERIFY2(sinceEnd.elapsed() < 60000, qPrintable(QString::number(sinceEnd.elapsed())));
        QVERIFY(progress.permille() < 1000);
        QVERIFY(!progress.endForReader());
    }
};

QTEST_GUILESS_MAIN(TestFileReadProgress)
#include "tst_filereadprogress.moc"
