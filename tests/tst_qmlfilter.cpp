/*
 * Tests QmlFilter as a layer over an engine filter: its span, keyframes, rectangles, fades,
 * gradients and time texts. init() attaches a new brightness filter to a new 100-frame clip for
 * each test and data row, and the tests wrap it in a local QmlFilter. They write through one side
 * and check the other, by reading the properties of m_filter directly or through the wrapper's
 * getters and signals. The last test saves the clip and has melt render it. The profile, set once
 * at the start, is 1920x1080 at 25 frames per second, and the expected pixels and times depend on
 * it.
 */
#include <QtTest>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "testsupport.h"

using Mlt::Controller;

namespace {

// Returns the key types in order of position, or an empty list if the property has no animation.
QList<int> typesOfKeys(Mlt::Service& service, const char* property)
{
    QList<int> types;
    Mlt::Animation animation(service.get_animation(property));
    for (int i = 0; animation.is_valid() && i < animation.key_count(); ++i)
        types << animation.key_get_type(i);
    return types;
}

} // namespace

// The object filter panels edit, on real engine filters attached to real producers.
class TestQmlFilter : public QObject
{
    Q_OBJECT

    std::unique_ptr<Mlt::Producer> m_clip;
    // The clip holds a reference to the same filter, so changes made through this wrapper are seen
    // on the clip too.
    std::unique_ptr<Mlt::Filter> m_filter;
    // Handed to each QmlFilter by address, so it has to outlive them.
    QmlMetadata m_meta;

    Mlt::Profile& profile() { return Controller::singleton().profile(); }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        Controller::singleton().setProfile("atsc_1080p_25");
    }

    void init()
    {
        m_clip.reset(new Mlt::Producer(profile(), "color", "white"));
        m_clip->set("length", 100);
        m_clip->set_in_and_out(0, 99);
        m_filter.reset(new Mlt::Filter(profile(), "brightness"));
        m_clip->attach(*m_filter);
    }

    // The span has three sources, tried here from weakest to strongest: the clip's own range, the
    // two private properties on the clip, and the in and out points of the filter itself.
    void spanFollowsTheFilterElseTheProducer()
    {
        QmlFilter filter(*m_filter, &m_meta);
        QCOMPARE(filter.in(), 0);
        QCOMPARE(filter.out(), 99);
        m_clip->set("_kadrion:filter_in", 10);
        m_clip->set("_kadrion:filter_out", 59);
        // Both ends count: 59 - 10 + 1 = 50.
        QCOMPARE(filter.duration(), 50);
        m_filter->set_in_and_out(4, 40);
        QCOMPARE(filter.in(), 4);

        QSignalSpy changed(&filter, QOverload<QString>::of(&QmlFilter::changed));
        QSignalSpy moved(&filter, &QmlFilter::inChanged);
        filter.set("in", 10.0);
        QCOMPARE(m_filter->get_int("in"), 10);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), QString("in"));
        QCOMPARE(moved.count(), 1);
        // inChanged carries the distance moved, 10 - 4 = 6, not the new position.
        QCOMPARE(moved.first().first().toInt(), 6);
        // Writing the value already stored must send no signal.
        filter.set("in", 10.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(moved.count(), 1);

        // An object without a filter must still answer with defaults, and its inChanged signal has
        // to trigger durationChanged.
        QmlFilter empty;
        QSignalSpy duration(&empty, &QmlFilter::durationChanged);
        emit empty.inChanged(3);
        QCOMPARE(duration.count(), 1);
        QCOMPARE(empty.in(), 0);
        QCOMPARE(empty.get("level"), QString());
    }

    // Each row lists writes in call order; a requested type of -1 means that the caller names
    // none. The expected types are in order of position, one for each key left at the end.
    void keyTypes_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("requested");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("first key is linear") << QList<int>{0} << QList<int>{mlt_keyframe_smooth}
                                             << QList<int>{mlt_keyframe_linear};
        QTest::newRow("later key takes the requested type")
            << QList<int>{0, 50} << QList<int>{-1, mlt_keyframe_discrete}
            << QList<int>{mlt_keyframe_linear, mlt_keyframe_discrete};
        // Three writes give two keys, since the second write at 50 changes the value but not the
        // type.
        QTest::newRow("an existing key keeps its type")
            << QList<int>{0, 50, 50} << QList<int>{-1, mlt_keyframe_discrete, mlt_keyframe_smooth}
            << QList<int>{mlt_keyframe_linear, mlt_keyframe_discrete};
        QTest::newRow("no request copies the key before")
            << QList<int>{0, 50, 80} << QList<int>{-1, mlt_keyframe_discrete, -1}
            << QList<int>{mlt_keyframe_linear, mlt_keyframe_discrete, mlt_keyframe_discrete};
        // The first write asks for discrete but makes the first key, so it becomes linear. The key
        // at 10 then has no key before it to copy from and is linear too.
        QTest::newRow("before the first key is linear")
            << QList<int>{50, 10} << QList<int>{mlt_keyframe_discrete, -1}
            << QList<int>{mlt_keyframe_linear, mlt_keyframe_linear};
    }

    void keyTypes()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, requested);
        QFETCH(QList<int>, expected);

        QmlFilter filter(*m_filter, &m_meta);
        // Each write brings a new value, 0.1, then 0.2, then 0.3.
        for (int i = 0; i < positions.count(); ++i)
            filter.set("level", 0.1 * (i + 1), positions.at(i), requested.at(i));
        QCOMPARE(typesOfKeys(*m_filter, "level"), expected);
        QCOMPARE(filter.keyframeCount("level"), expected.count());
    }

    void keySearchAndReads()
    {
        QmlFilter filter(*m_filter, &m_meta);
        QCOMPARE(filter.getNextKeyframePosition("alpha", 0), -1);
        filter.set("level", 0.0, 10);
        filter.set("level", 1.0, 30);
        // The search excludes the start: from the key at 10 the next one is 30, not 10 itself.
        QCOMPARE(filter.getNextKeyframePosition("level", 10), 30);
        QCOMPARE(filter.getNextKeyframePosition("level", 15), 30);
        QCOMPARE(filter.getPrevKeyframePosition("level", 30), 10);
        // Frame 20 lies halfway between the keys at 10 and 30, so linear interpolation from 0 to 1
        // gives 0.5.
        QCOMPARE(filter.getDouble("level", 20), 0.5);
        QCOMPARE(filter.get("level", 30).toDouble(), 1.0);

        // Keys stay; only the fade lengths go.
        filter.setAnimateIn(5);
        filter.clearSimpleAnimation("level");
        QCOMPARE(filter.keyframeCount("level"), 2);
        QCOMPARE(filter.animateIn(), 0);
        // A value without keys is removed as a whole, unlike the keyed level above.
        filter.set("alpha", 0.5);
        filter.clearSimpleAnimation("alpha");
        QVERIFY(!m_filter->property_exists("alpha"));
    }

    void percentRectangles_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRectF>("pixels");
        // Percentages refer to the profile: 10% of 1920 is 192, 20% of 1080 is 216, and half of
        // each gives 960 x 540.
        QTest::newRow("percent") << "10%/20%:50%x50%" << QRectF(192, 216, 960, 540);
        QTest::newRow("pixels") << "10/20:50x50" << QRectF(10, 20, 50, 50);
        QTest::newRow("absent") << "" << QRectF();
    }

    void percentRectangles()
    {
        QFETCH(QString, stored);
        QFETCH(QRectF, pixels);
        if (!stored.isEmpty())
            m_filter->set("rect", stored.toUtf8().constData());
        QmlFilter filter(*m_filter, &m_meta);
        QCOMPARE(filter.getRect("rect"), pixels);
        QCOMPARE(filter.getRect("rect", 20), pixels);
    }

    void percentKeysBecomePixels()
    {
        // The "|" before "=" makes the key at 50 discrete; the conversion has to keep that type
        // while it rewrites the values.
        m_filter->set("rect", "0=0%/0%:100%x100%;50|=50%/50%:50%x50%");
        QmlFilter filter(*m_filter, &m_meta);
        filter.removeRectPercents("rect");
        const QString text = QString::fromUtf8(m_filter->get("rect"));
        QVERIFY2(!text.contains('%'), qPrintable(text));
        QCOMPARE(filter.getRect("rect", 0), QRectF(0, 0, 1920, 1080));
        // Frame 60 lies after the last key, so the rectangle of the key at 50 still holds.
        QCOMPARE(filter.getRect("rect", 60), QRectF(960, 540, 960, 540));
        QCOMPARE(typesOfKeys(*m_filter, "rect"), (QList<int>{mlt_keyframe_linear, mlt_keyframe_discrete}));
    }

    void fadeLengthsAreClamped_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("stored");
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("inside") << 25 << 25;
        QTest::newRow("beyond the filter") << 500 << 100;
    }

    void fadeLengthsAreClamped()
    {
        QFETCH(int, written);
        QFETCH(int, stored);
        QmlFilter filter(*m_filter, &m_meta);
        // The fade-in limit is the whole filter length of 100 even with a fade-out already set.
        filter.setAnimateOut(1);
        QSignalSpy in(&filter, &QmlFilter::animateInChanged);
        filter.setAnimateIn(written);
        QCOMPARE(filter.animateIn(), stored);
        // -5 is clamped to 0, which is the value already held, so nothing is announced.
        QCOMPARE(in.count(), stored ? 1 : 0);
        filter.setAnimateIn(stored);
        QCOMPARE(in.count(), stored ? 1 : 0);
        if (stored)
            QVERIFY(QString(m_filter->get("kadrion:animIn")).contains(':'));
    }

    // Colours are numbered from 1 and reading stops at the first gap: with g.1 and g.3 set, only
    // g.1 is returned.
    void gradients()
    {
        QmlFilter filter(*m_filter, &m_meta);
        m_filter->set("g.1", "#ff0000");
        m_filter->set("g.3", "#0000ff");
        QCOMPARE(filter.getGradient("g"), QStringList{"#ff0000"});
        // Lies beyond the three colours written next, so setGradient() must also clear leftovers
        // that reading would not reach.
        m_filter->set("g.5", "#00ff00");
        filter.setGradient("g", {"#111111", "#222222", "#333333"});
        QCOMPARE(filter.getGradient("g"), (QStringList{"#111111", "#222222", "#333333"}));
        QVERIFY(!m_filter->property_exists("g.5"));
    }

    void timeConversions()
    {
        QmlFilter filter(*m_filter, &m_meta);
        Controller::singleton().close();
        QCOMPARE(filter.timeFromFrames(25), QString());
        QCOMPARE(filter.framesFromTime("00:00:01:00"), 0);
        // The controller takes over the new wrapper. It refers to the same engine producer as
        // m_clip, which stays valid after the close() below.
        QCOMPARE(Controller::singleton().setProducer(new Mlt::Producer(*m_clip)), 0);
        QCOMPARE(filter.framesFromTime("00:00:01:00"), 25);
        QCOMPARE(filter.timeFromFrames(25, QmlFilter::TIME_FRAMES), QString("25"));
        // 7 is no defined format and must give the same text as the default one.
        QCOMPARE(filter.timeFromFrames(25, QmlFilter::TimeFormat(7)), filter.timeFromFrames(25));
        Controller::singleton().close();
    }

    void versionOfTheService()
    {
        QmlMetadata meta;
        meta.setProperty("version", "8.44.100");
        QmlFilter filter(*m_filter, &meta);
        QVERIFY(filter.isAtLeastVersion("8.44"));
        QVERIFY(!filter.isAtLeastVersion("9"));
    }

    // Keys made through the object reach the engine: melt renders the ramp.
    void keyedLevelRendersAsALumaRamp()
    {
        QmlFilter filter(*m_filter, &m_meta);
        // Over a white clip the level rises from black at frame 0 to full white at frame 99.
        filter.set("level", 0.0, 0);
        filter.set("level", 1.0, 99);
        QTemporaryDir dir;
        const QString project = dir.filePath("ramp.mlt");
        QVERIFY(Controller::singleton().saveXML(project, m_clip.get(), false));
        const auto rendered = TestSupport::run(
            "melt", {project, "-profile", "atsc_1080p_25", "-consumer",
                     "avformat:" + dir.filePath("f%03d.png"), "width=64", "height=36"});
        QCOMPARE(rendered.exitCode, 0);
        const double first = TestSupport::meanGrey(dir.filePath("f001.png"));
        // Image numbers start at 1, so f050 is frame 49. Its level is 49 / 99, about 0.49, and 255
        // times that is near 126, well inside the wide limits below.
        const double middle = TestSupport::meanGrey(dir.filePath("f050.png"));
        const double last = TestSupport::meanGrey(dir.filePath("f100.png"));
        QVERIFY2(first >= 0 && first < 20, qPrintable(QString::number(first)));
        QVERIFY2(middle > 90 && middle < 170, qPrintable(QString::number(middle)));
        QVERIFY2(last > 220, qPrintable(QString::number(last)));
    }
};

QTEST_MAIN(TestQmlFilter)
#include "tst_qmlfilter.moc"
