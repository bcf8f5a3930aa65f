/*
 * Checks a KeyframesModel against a real brightness filter attached to a white clip. Before each
 * test, init builds the clip, filter, metadata and QmlFilter, and connects the filter's change
 * signal to the one model that lives through the whole run. A test then either writes values
 * through the QmlFilter and watches the rows follow, or edits through the model and reads the keys
 * back from the engine. cleanup unbinds the model before the objects it was loaded with go away.
 */
#include <QtTest>

#include <memory>

#include <Mlt.h>

#include "mltcontroller.h"
#include "models/keyframesmodel.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "testsupport.h"

using Mlt::Controller;

namespace {

using Model = KeyframesModel;

// The parameter becomes a child of the metadata and is freed with it. Its name is the property in
// capitals, so a test can tell the two roles apart: "level" shows as "LEVEL".
QmlKeyframesParameter* addParameter(QmlMetadata& meta, const QString& property, const QStringList& ganged = {})
{
    auto parameter = new QmlKeyframesParameter(&meta);
    parameter->setProperty("name", property.toUpper());
    parameter->setProperty("property", property);
    parameter->setProperty("gangedProperties", ganged);
    parameter->setProperty("isCurve", true);
    parameter->setProperty("minimum", 0.0);
    parameter->setProperty("maximum", 2.0);
    meta.keyframes()->appendParameter(parameter);
    return parameter;
}

// Asks the engine itself, so an edit is checked without trusting the model's own rows. A property
// without a valid animation gives an empty list.
QList<int> keyFrames(Mlt::Service& service, const char* property)
{
    QList<int> frames;
    Mlt::Animation animation(service.get_animation(property));
    for (int i = 0; animation.is_valid() && i < animation.key_count(); ++i)
        frames << animation.key_get_frame(i);
    return frames;
}

} // namespace

// The keyed parameters of a real engine filter as rows, and the edits of their keys.
class TestKeyframesModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<Mlt::Producer> m_clip;
    // Members are destroyed in reverse order, so the QmlFilter goes before the filter and metadata
    // it was built on.
    std::unique_ptr<Mlt::Filter> m_filter;
    std::unique_ptr<QmlMetadata> m_meta;
    std::unique_ptr<QmlFilter> m_qml;
    Model m_model;

    Mlt::Profile& profile() { return Controller::singleton().profile(); }
    // A row without a parent is a parameter; the same row under a parameter's index is one of its
    // keys.
    QModelIndex key(int row, int parameter = 0) { return m_model.index(row, 0, m_model.index(parameter)); }
    QVariant keyData(int row, int role) { return m_model.data(key(row), role); }

    // "level" keyed 0.5 linear at 0, 1.5 smooth at 20 and 1.0 hold at 40; "alpha" ganged with it.
    void keyThreeFrames()
    {
        m_qml->set("level", 0.5, 0, Model::LinearInterpolation);
        m_qml->set("alpha", 0.5, 0, Model::LinearInterpolation);
        m_qml->set("level", 1.5, 20, Model::SmoothInterpolation);
        m_qml->set("alpha", 1.5, 20, Model::SmoothInterpolation);
        m_qml->set("level", 1.0, 40, Model::DiscreteInterpolation);
        m_qml->set("alpha", 1.0, 40, Model::DiscreteInterpolation);
        // Loading comes last, so the model reads the finished keys in one go.
        m_model.load(m_qml.get(), m_meta.get());
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        // The 25 frames per second of this profile decide the timecodes in the key names.
        Controller::singleton().setProfile("atsc_1080p_25");
    }

    void init()
    {
        m_clip.reset(new Mlt::Producer(profile(), "color", "white"));
        m_clip->set("length", 100);
        // The out point 99 is what later limits the last key.
        m_clip->set_in_and_out(0, 99);
        // The controller gets a wrapper of its own, while both wrappers refer to the same engine
        // producer.
        QCOMPARE(Controller::singleton().setProducer(new Mlt::Producer(*m_clip)), 0);
        m_filter.reset(new Mlt::Filter(profile(), "brightness"));
        m_clip->attach(*m_filter);
        m_meta.reset(new QmlMetadata);
        addParameter(*m_meta, "level", {"alpha"});
        m_qml.reset(new QmlFilter(*m_filter, m_meta.get()));
        // This overload carries the name of the changed property. The connection dies with the
        // QmlFilter, so it has to be made anew for each test.
        connect(m_qml.get(), QOverload<QString>::of(&QmlFilter::changed), &m_model, &Model::onFilterChanged);
    }

    void cleanup()
    {
        // The model outlives the test and keeps working on what load gave it, so it must let go
        // before the QmlFilter is destroyed.
        m_model.load(nullptr, nullptr);
        m_qml.reset();
    }

    void keysGiveTheirLimitsNamesAndExtremes()
    {
        keyThreeFrames();
        QCOMPARE(m_model.rowCount(), 1);
        QCOMPARE(m_model.rowCount(m_model.index(0)), 3);
        QCOMPARE(m_model.data(m_model.index(0), Model::NameRole).toString(), QString("LEVEL"));
        QCOMPARE(m_model.data(m_model.index(0), Model::PropertyNameRole).toString(), QString("level"));
        // A key may move up to one frame short of its neighbours: the key at 20, between 0 and 40,
        // gets 1 to 39. The outer keys are held by the clip, hence 0 and 99.
        const QList<int> minimum = {0, 1, 21};
        const QList<int> maximum = {19, 39, 99};
        const QStringList types = {"Linear", "Smooth", "Hold"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(keyData(i, Model::MinimumFrameRole).toInt(), minimum.at(i));
            QCOMPARE(keyData(i, Model::MaximumFrameRole).toInt(), maximum.at(i));
            const QString name = keyData(i, Model::NameRole).toString();
            QVERIFY2(name.contains(" - " + types.at(i) + "\n"), qPrintable(name));
            QCOMPARE(keyData(i, Qt::DisplayRole).toString(), name);
            QVERIFY(!keyData(i, Model::PropertyNameRole).isValid());
        }
        // Frame 20 is still within the first second at 25 frames per second, so it shows up only
        // in the last field.
        QCOMPARE(keyData(1, Model::NameRole).toString(), QString("00:00:00:20 - Smooth\n1.5"));
        QCOMPARE(keyData(2, Model::FrameNumberRole).toInt(), 40);
        QCOMPARE(keyData(2, Model::KeyframeTypeRole).toInt(), int(Model::DiscreteInterpolation));
        QCOMPARE(keyData(1, Model::NumericValueRole).toDouble(), 1.5);
        // Lowest and highest come from the keys, while the maximum value is the 2.0 set in the
        // metadata.
        QCOMPARE(m_model.data(m_model.index(0), Model::LowestValueRole).toDouble(), 0.5);
        QCOMPARE(m_model.data(m_model.index(0), Model::HighestValueRole).toDouble(), 1.5);
        QCOMPARE(m_model.data(m_model.index(0), Model::MaximumValueRole).toDouble(), 2.0);
        // Asking a parameter for a key's role, or a row past the last key, gives an invalid value
        // rather than a default such as 0.
        QVERIFY(!m_model.data(m_model.index(0), Model::FrameNumberRole).isValid());
        QVERIFY(!keyData(3, Model::FrameNumberRole).isValid());
        QVERIFY(!m_model.index(0, 1).isValid());
        QCOMPARE(m_model.parent(key(1)), m_model.index(0));
    }

    void lookupsAnswerRelativeAndAbsoluteFrames()
    {
        keyThreeFrames();
        QVERIFY(m_model.isKeyframe(0, 20));
        QVERIFY(!m_model.isKeyframe(0, 21));
        QVERIFY(!m_model.isKeyframe(1, 20));
        QCOMPARE(m_model.keyframeIndex(0, 40), 2);
        QCOMPARE(m_model.keyframeIndex(0, 30), -1);
        QCOMPARE(m_model.parameterIndex("level"), 0);
        // A ganged property has no row of its own.
        QCOMPARE(m_model.parameterIndex("alpha"), -1);
        // Keys count from the filter's in point, but the next and previous lookups take and return
        // clip positions. With in at 10, position 30 is key frame 20. That key itself is skipped,
        // so the answers are 0 + 10 and 40 + 10.
        m_filter->set_in_and_out(10, 99);
        QCOMPARE(m_model.previousKeyframePosition(0, 30), 10);
        QCOMPARE(m_model.nextKeyframePosition(0, 30), 50);
        QCOMPARE(m_model.nextKeyframePosition(0, 35), 50);
        QCOMPARE(m_model.previousKeyframePosition(0, 35), 30);
    }

    void rowsFollowTheKeysAndTheFades()
    {
        QSignalSpy loaded(&m_model, &Model::loaded);
        // With no keys yet, the model still reports loaded but has no rows.
        m_model.load(m_qml.get(), m_meta.get());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(m_model.rowCount(), 0);
        m_meta->keyframes()->parameter(0)->setProperty("isSimple", true);
        m_qml->set("level", 0.2, 0);
        m_qml->set("level", 0.8, 50);
        QCOMPARE(m_model.rowCount(), 1);
        QCOMPARE(m_model.rowCount(m_model.index(0)), 2);
        // For a parameter marked simple, a fade-in takes the row away at the next reload. The
        // count below shows that reload does not emit loaded.
        m_qml->setAnimateIn(10);
        m_model.reload();
        QCOMPARE(m_model.rowCount(), 0);
        QCOMPARE(loaded.count(), 1);
    }

    void aValueChangeKeepsTheRowsAndAnewKeyReplacesThem()
    {
        keyThreeFrames();
        // The spies start after the load, so its signals are not counted.
        QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&m_model, &QAbstractItemModel::modelReset);
        m_qml->set("level", 0.7, 20);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 2);
        m_qml->set("level", 0.9, 60);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(m_model.rowCount(m_model.index(0)), 4);
        // A change to the ganged property resets the model although it has no row. An unrelated
        // property such as "contrast" leaves the model alone.
        m_qml->set("alpha", 0.9, 70);
        QCOMPARE(reset.count(), 1);
        m_qml->set("contrast", 0.9, 70);
        QCOMPARE(reset.count(), 1);
    }

    void editsKeepTheirRules()
    {
        keyThreeFrames();
        TestSupport::LogRecorder log;

        // The steps build on each other: the middle key goes from 20 to 25, then to 30, and the
        // ganged property must follow.
        m_model.setKeyframePosition(0, 1, 25);
        QCOMPARE(keyFrames(*m_filter, "level"), QList<int>({0, 25, 40}));
        QCOMPARE(keyFrames(*m_filter, "alpha"), QList<int>({0, 25, 40}));
        m_model.setKeyframePosition(0, 1, 25);
        QVERIFY(log.contains("Position did not change"));
        m_model.setKeyframePosition(0, 7, 30);
        QVERIFY(log.contains("Invalid key index"));
        m_model.setKeyframePosition(0, 1, -3);
        QVERIFY(log.contains("Invalid key position"));

        m_model.setKeyframeValue(0, 1, 1.25);
        QCOMPARE(m_qml->getDouble("level", 25), 1.25);
        QCOMPARE(m_qml->getDouble("alpha", 25), 1.25);
        // Changing the value must not lose the key's type.
        QCOMPARE(keyData(1, Model::KeyframeTypeRole).toInt(), int(Model::SmoothInterpolation));

        m_model.setKeyframeValuePosition(0, 1, 0.75, 30);
        QCOMPARE(keyFrames(*m_filter, "level"), QList<int>({0, 30, 40}));
        QCOMPARE(m_qml->getDouble("level", 30), 0.75);
        QCOMPARE(keyData(1, Model::KeyframeTypeRole).toInt(), int(Model::SmoothInterpolation));

        // The result is an error flag: false means done, true means failed. remove below answers
        // the same way.
        QCOMPARE(m_model.setInterpolation(0, 1, Model::DiscreteInterpolation), false);
        QCOMPARE(keyData(1, Model::KeyframeTypeRole).toInt(), int(Model::DiscreteInterpolation));
        // Read from the engine, since the model has no row for the ganged property.
        Mlt::Animation alpha(m_filter->get_animation("alpha"));
        QCOMPARE(int(alpha.key_get_type(1)), int(Model::DiscreteInterpolation));
        QCOMPARE(m_model.setInterpolation(0, 9, Model::LinearInterpolation), true);
        QVERIFY(log.contains("failed to set keyframe"));

        QSignalSpy removed(&m_model, &QAbstractItemModel::rowsRemoved);
        QCOMPARE(m_model.remove(0, 0), false);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(keyFrames(*m_filter, "level"), QList<int>({30, 40}));
        QCOMPARE(keyFrames(*m_filter, "alpha"), QList<int>({30, 40}));
        QCOMPARE(m_model.remove(0, 0), false);
        // The last remaining key cannot be removed, so the one at 40 stays.
        QCOMPARE(m_model.remove(0, 0), true);
        QCOMPARE(m_model.rowCount(m_model.index(0)), 1);
        QCOMPARE(keyFrames(*m_filter, "level"), QList<int>({40}));
    }

    void addingByPositionKeepsTheValueThere()
    {
        keyThreeFrames();
        QSignalSpy filterChanged(m_qml.get(), QOverload<>::of(&QmlFilter::changed));
        // Frame 10 lies halfway along a linear stretch from 0.5 to 1.5, so the value is about 1.0.
        // The added key must not alter it.
        const double between = m_qml->getDouble("level", 10);
        m_model.addKeyframe(0, 10);
        QCOMPARE(keyFrames(*m_filter, "level"), QList<int>({0, 10, 20, 40}));
        QCOMPARE(keyFrames(*m_filter, "alpha"), QList<int>({0, 10, 20, 40}));
        QCOMPARE(m_qml->getDouble("level", 10), between);
        QCOMPARE(m_model.rowCount(m_model.index(0)), 4);
        QCOMPARE(filterChanged.count(), 0);
        QCOMPARE(keyData(1, Model::KeyframeTypeRole).toInt(), int(Model::LinearInterpolation));

        // For a parameter that is not a curve, adding by position only announces the property and
        // position, and the count stays at 4. The overload with a value still writes the key.
        m_meta->keyframes()->parameter(0)->setProperty("isCurve", false);
        QSignalSpy added(&m_model, &Model::keyframeAdded);
        m_model.addKeyframe(0, 50);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first(), QVariantList({QString("level"), 50}));
        QCOMPARE(keyFrames(*m_filter, "level").count(), 4);

        m_model.addKeyframe(0, 1.8, 60, Model::SmoothInterpolation);
        QCOMPARE(keyFrames(*m_filter, "alpha"), QList<int>({0, 10, 20, 40, 60}));
        QCOMPARE(m_model.rowCount(m_model.index(0)), 5);
        QCOMPARE(m_model.data(m_model.index(0), Model::HighestValueRole).toDouble(), 1.8);
    }

    void anUnboundModelAnswersNothing()
    {
        Model model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.keyframeIndex(0, 0), -1);
        QCOMPARE(model.previousKeyframePosition(0, 0), -1);
        QVERIFY(!model.isKeyframe(0, 0));
        // True again means failure, as there is nothing to remove.
        QCOMPARE(model.remove(0, 0), true);
        TestSupport::LogRecorder log;
        model.setKeyframeValue(0, 0, 1.0);
        QVERIFY(log.contains("Invalid Filter"));
        // These two calls pass if they simply return without a filter.
        model.addKeyframe(0, 3);
        model.trimFilterIn(3);
    }
};

// The private slots run in the order they are declared, with init and cleanup around each test.
QTEST_MAIN(TestKeyframesModel)
#include "tst_keyframesmodel.moc"
