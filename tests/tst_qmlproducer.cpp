/*
 * Checks how a QmlProducer reports a clip's span, position, fades and geometry once it is given a
 * real engine producer. Each test builds its own short red clip and hands it over through
 * setProducer, except the one that leaves the object without a clip. Properties set on the clip
 * afterwards are expected to show through the wrapper at the next read. The shared controller's
 * profile supplies the frame size behind the percentage rectangles.
 */
#include <QtTest>

#include <memory>

#include <Mlt.h>

#include "mltcontroller.h"
#include "qmltypes/qmlproducer.h"

using Mlt::Controller;

// The clip a filter panel works on, read from real engine producers.
class TestQmlProducer : public QObject
{
    Q_OBJECT

    Mlt::Profile& profile() { return Controller::singleton().profile(); }

    std::unique_ptr<Mlt::Producer> colour(int length = 100)
    {
        // The out point is inclusive, so marks 10 to 59 span 50 frames of the 100 available.
        std::unique_ptr<Mlt::Producer> clip(new Mlt::Producer(profile(), "color", "red"));
        clip->set("length", length);
        clip->set_in_and_out(10, 59);
        return clip;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        Controller::singleton().setProfile("atsc_1080p_25");
    }

    void spanFollowsTheFilterMarksElseTheClip()
    {
        auto clip = colour();
        QmlProducer producer;
        QSignalSpy durations(&producer, &QmlProducer::durationChanged);
        producer.setProducer(*clip);
        QCOMPARE(durations.count(), 2);
        QCOMPARE(producer.in(), 10);
        QCOMPARE(producer.out(), 59);
        QCOMPARE(producer.duration(), 50);
        QCOMPARE(producer.length(), 100);
        // Filter marks take precedence over the clip's own in and out without another setProducer:
        // 29 - 20 + 1 gives 10 frames.
        clip->set("_kadrion:filter_in", 20);
        clip->set("_kadrion:filter_out", 29);
        QCOMPARE(producer.in(), 20);
        QCOMPARE(producer.duration(), 10);
    }

    void writtenPositionSeeksFromTheClipStart()
    {
        auto clip = colour();
        QmlProducer producer;
        producer.setProducer(*clip);
        QSignalSpy seeked(&producer, &QmlProducer::seeked);
        QSignalSpy moved(&producer, &QmlProducer::positionChanged);
        // Writes count from the clip's in point and stop at zero: -5 becomes 0 and seeks to 10,
        // while 7 seeks to 17. The stored position stays 0 after both.
        producer.setPosition(-5);
        producer.setPosition(7);
        QCOMPARE(seeked.count(), 2);
        QCOMPARE(seeked.at(0).at(0).toInt(), 10);
        QCOMPARE(seeked.at(1).at(0).toInt(), 17);
        QCOMPARE(producer.position(), 0);
        // Offsets 50 and 80 lie past the last offset, 49, so the position settles there and no
        // seek is requested. The four writes together raise positionChanged once.
        producer.setPosition(50);
        producer.setPosition(80);
        QCOMPARE(seeked.count(), 2);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(producer.position(), 49);
        producer.updatePosition(49);
        QCOMPARE(moved.count(), 1);
    }

    void readsAnswerEmptyWithoutAClip()
    {
        QmlProducer producer;
        QSignalSpy seeked(&producer, &QmlProducer::seeked);
        producer.setPosition(3);
        QCOMPARE(seeked.count(), 0);
        QCOMPARE(producer.duration(), 0);
        QCOMPARE(producer.aspectRatio(), 1.0);
        QCOMPARE(producer.displayAspectRatio(), profile().dar());
        QCOMPARE(producer.resource(), QString());
        QVERIFY(!producer.audioLevels().isValid());
        QCOMPARE(producer.getRect("rect"), QRectF());
    }

    void namesFadesSpeedAndRectangles()
    {
        auto clip = colour();
        // With this placeholder as resource, the reader answers with the service name, "color".
        clip->set("resource", "<producer>");
        clip->set("rect", "10% 20% 50% 50%");
        clip->set("plain", "1 2 3 4");
        // The fade length comes from the volume filter, 14 - 0 + 1 = 15, although the 5-frame
        // brightness fade is attached first.
        Mlt::Filter volume(profile(), "volume");
        volume.set("kadrion:filter", "fadeInVolume");
        volume.set_in_and_out(0, 14);
        Mlt::Filter brightness(profile(), "brightness");
        brightness.set("kadrion:filter", "fadeInBrightness");
        brightness.set_in_and_out(0, 4);
        clip->attach(brightness);
        clip->attach(volume);
        QmlProducer producer;
        producer.setProducer(*clip);
        QCOMPARE(producer.resource(), QString("color"));
        QCOMPARE(producer.fadeIn(), 15);
        QCOMPARE(producer.fadeOut(), 0);
        QCOMPARE(producer.speed(), 1.0);
        // Percentages resolve against the 1920x1080 profile: 10% of 1920 is 192 and 20% of 1080 is
        // 216. Plain numbers pass through unscaled.
        QCOMPARE(producer.getRect("rect"), QRectF(192, 216, 960, 540));
        QCOMPARE(producer.getRect("plain"), QRectF(1, 2, 3, 4));
        QCOMPARE(producer.getRect("missing"), QRectF());
        clip->set("meta.media.width", 720);
        clip->set("meta.media.height", 576);
        clip->set("meta.media.sample_aspect_num", 16);
        clip->set("meta.media.sample_aspect_den", 15);
        // Starting with 16.0 keeps the whole expression in floating point; it comes to about
        // 1.333.
        QCOMPARE(producer.aspectRatio(), 16.0 / 15 * 720 / 576);
    }
};

QTEST_MAIN(TestQmlProducer)
#include "tst_qmlproducer.moc"
