#include <QtTest>

#include <Mlt.h>

#include <atomic>
#include <memory>
#include <thread>

#include "enginelock.h"
#include "mltcontroller.h"

// The guard an edit holds over what the player renders: it takes the engine's
// lock of the controller's producer once however deeply it nests, it keeps a
// rendering thread out until the edit ends, and what an edit takes out of the
// graph outlives it only while a consumer could still reference it.
class TestEngineLock : public QObject
{
    Q_OBJECT

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        Mlt::Producer* producer = new Mlt::Producer(mlt().profile(), "color:red");
        QVERIFY(producer->is_valid());
        QCOMPARE(mlt().setProducer(producer), 0);
    }

    void cleanupTestCase() { mlt().close(); }

    void nestedGuardsKeepARenderingThreadOutUntilTheOutermostEnds()
    {
        Mlt::Producer rendered(*mlt().producer());
        std::atomic<bool> framed {false};
        std::thread renderer;
        {
            EngineLock outer;
            {
                EngineLock inner;
                QVERIFY(EngineLock::isHeld());
            }
            QVERIFY(EngineLock::isHeld());
            // The engine locks a service while it makes a frame of it.
            renderer = std::thread([&rendered, &framed] {
                std::unique_ptr<Mlt::Frame> frame(rendered.get_frame());
                framed = frame && frame->is_valid();
            });
            QVERIFY(!framed);
        }
        QVERIFY(!EngineLock::isHeld());
        renderer.join();
        QVERIFY(framed);
    }

    void aGuardLetsGoForTheConsumerToStop()
    {
        Mlt::Producer rendered(*mlt().producer());
        EngineLock guard;
        std::atomic<bool> framed {false};
        {
            EngineLock::Release unlocked;
            std::thread renderer([&rendered, &framed] {
                std::unique_ptr<Mlt::Frame> frame(rendered.get_frame());
                framed = frame && frame->is_valid();
            });
            renderer.join();
        }
        QVERIFY(framed);
        QVERIFY(EngineLock::isHeld());
    }

    // The window's thread makes thumbnails and reads profiles while an edit holds
    // the lock; a cut asks its parent for the frame, which the engine locks too.
    void aFrameOfTheLockedServiceOrItsCutIsMadeUnderAGuard_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("the service") << false;
        QTest::newRow("a cut of it") << true;
    }

    void aFrameOfTheLockedServiceOrItsCutIsMadeUnderAGuard()
    {
        QFETCH(bool, cut);
        Mlt::Producer rendered(*mlt().producer());
        std::unique_ptr<Mlt::Producer> source(cut ? rendered.cut(0, 10) : new Mlt::Producer(rendered));
        EngineLock guard;
        const QImage image = mlt().image(source.get(), 2, 32, 18);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixelColor(16, 9).red(), 255);
        QVERIFY(EngineLock::isHeld());
    }

    void aRetiredFilterLivesOnlyWhileAConsumerMayHoldIt()
    {
        Mlt::Filter filter(mlt().profile(), "brightness");
        QVERIFY(filter.is_valid());
        const int refs = filter.ref_count();
        {
            EngineLock guard;
            EngineLock::retire(filter);
            QCOMPARE(filter.ref_count(), refs + 1);
            QCOMPARE(EngineLock::retiredCount(), 1);
        }
        // No consumer runs: nothing can still reference it.
        QCOMPARE(EngineLock::retiredCount(), 0);
        QCOMPARE(filter.ref_count(), refs);
    }
};

QTEST_GUILESS_MAIN(TestEngineLock)
#include "tst_enginelock.moc"
