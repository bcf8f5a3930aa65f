/*
 * Checks the test environment itself: the home folder, audio driver and temporary path are
 * redirected, and a generated video can be put in a project that plays.
 */
#include <QtTest>
#include <QTemporaryDir>
#include "testsupport.h"

// Checks that the sandbox the tests run in is the one they expect.
class TestHarness : public QObject
{
    Q_OBJECT
private slots:
    void sandboxIsPrivate()
    {
        QVERIFY(qEnvironmentVariable("HOME").contains("qovra-test."));
        QCOMPARE(qEnvironmentVariable("SDL_AUDIODRIVER"), QString("dummy"));
        // If HOME is /t/qovra-test.1/home, the temporary path must start with /t/qovra-test.1.
        QVERIFY(QDir::tempPath().startsWith(QFileInfo(qEnvironmentVariable("HOME")).path()));
    }
    void mediaToolsWork()
    {
        QTemporaryDir dir;
        QVERIFY(!TestSupport::makeVideo(dir.filePath("a.mp4"), 0.5).isEmpty());
        auto project = TestSupport::meltProject(dir.filePath("a.mlt"), {dir.filePath("a.mp4")});
        QVERIFY(!project.isEmpty());
        QVERIFY(TestSupport::meltPlays(project));
    }
};

QTEST_GUILESS_MAIN(TestHarness)
#include "tst_harness.moc"
