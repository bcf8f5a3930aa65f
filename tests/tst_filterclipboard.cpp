/*
 * Checks how filters attached to a clip react when its in or out point moves, how filters are
 * copied and pasted between clips, and how filter descriptions are loaded and looked up. One setup
 * step registers the description types, adds three descriptions to the window's filter controller
 * and connects recorders to its in and out signals. Each test then builds clips and filters in the
 * engine, calls the controller and compares positions, keyframes and recorded announcements.
 * Descriptions added during setup last for the whole run, whereas the recorders and the current
 * producer are reset before every test and data row.
 */
#include <QtTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "controllers/filtercontroller.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/metadatamodel.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;
using ProducerPtr = std::unique_ptr<Mlt::Producer>;
using FilterPtr = std::unique_ptr<Mlt::Filter>;

// fadeOutCurves_data has a column of this type, and QtTest can store and fetch a column only if
// its type is known to the meta-type system.
Q_DECLARE_METATYPE(mlt_keyframe_type)

namespace {

// What the window announced: the delta and the engine object that moved.
struct Moved {
    // Signed like the trims: a positive delta means the start moved later or the end moved
    // earlier.
    int delta;
    // The raw engine pointer is kept because two wrapper objects can stand for one engine filter;
    // tests compare it with get_service() to tell which object moved. It is only compared, never
    // used to reach the object.
    mlt_service service;
};

// Level gangs alpha, which is not declared as a parameter of its own, so keyframesShift can tell
// whether ganged properties are shifted together with their parent.
const char* const kKeyedBrightness = R"(
import org.kadrion.qml 1.0
Metadata {
    objectName: "keyedBrightness"
    name: "Brightness"
    mlt_service: "brightness"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: "Level"; property: "level"; gangedProperties: ["alpha"] }
        ]
    }
}
)";

} // namespace

// Filters following trims of their clip, and the filters clipboard, on real engine
// filters and producers; filter descriptions come from the window's filter controller.
class TestFilterClipboard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Obtained from the main window in initTestCase and not deleted here.
    FilterController* m_filters = nullptr;
    // Filled by the lambdas connected in initTestCase and emptied by init, so a count in a test
    // covers that test or data row alone.
    QList<Moved> m_ins;
    QList<Moved> m_outs;

    Controller& mlt() { return Controller::singleton(); }

    // Builds a clip whose in and out are both inclusive, so 0 and 99 give 100 frames. The length
    // is set first because the engine limits in and out to it.
    ProducerPtr colorClip(int in, int out)
    {
        ProducerPtr clip(new Mlt::Producer(mlt().profile(), "color", "red"));
        clip->set("length", 1000);
        clip->set_in_and_out(in, out);
        return clip;
    }

    // Attaches a new filter whose range uses the clip's own frame numbers, not an offset from its
    // in point. A null name leaves "kadrion:filter" unset. The clip holds its own reference, so a
    // caller may drop the returned pointer, as several tests do, and the filter stays attached.
    FilterPtr attach(Mlt::Producer& clip, const char* service, const char* name, int in, int out)
    {
        FilterPtr filter(new Mlt::Filter(mlt().profile(), service));
        if (name)
            filter->set("kadrion:filter", name);
        clip.attach(*filter);
        filter->set_in_and_out(in, out);
        return filter;
    }

    // Adds a description to the window's controller, where it remains for later tests. With an
    // empty id its unique id falls back to the service name, which metadataLookup depends on.
    QmlMetadata* addDescription(const QString& id, const QString& service, const QString& name)
    {
        auto meta = new QmlMetadata;
        meta->setObjectName(id);
        meta->set_mlt_service(service);
        meta->setName(name);
        m_filters->addMetadata(meta);
        return meta;
    }

    // Lists key positions, counted from the filter's start rather than the clip's. A property
    // without an animation object gives an empty list, so a comparison fails cleanly instead of
    // reading keys that do not exist.
    static QList<int> keyFrames(Mlt::Service& service, const char* property)
    {
        QList<int> frames;
        Mlt::Animation animation(service.get_animation(property));
        for (int i = 0; animation.is_valid() && i < animation.key_count(); ++i)
            frames << animation.key_get_frame(i);
        return frames;
    }

    // Needs an animated property and an existing index, as it checks neither; callers compare
    // keyFrames first, and that comparison ends the test if the keys are not there.
    static mlt_keyframe_type keyType(Mlt::Service& service, const char* property, int index)
    {
        return Mlt::Animation(service.get_animation(property)).key_get_type(index);
    }

private slots:
    // Runs once before the tests. Headless mode is chosen before the window or the controller
    // singleton is first touched, and the QML types are registered before the description text
    // that names them is compiled.
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        MainWindow& window = MainWindow::singleton();
        m_filters = window.filterController();
        QVERIFY(m_filters);
        // A null service is recorded as a null pointer, so an announcement without an object still
        // counts.
        connect(&window, &MainWindow::serviceInChanged, this, [this](int delta, Mlt::Service* service) {
            m_ins << Moved{delta, service ? service->get_service() : nullptr};
        });
        connect(&window, &MainWindow::serviceOutChanged, this, [this](int delta, Mlt::Service* service) {
            m_outs << Moved{delta, service ? service->get_service() : nullptr};
        });

        // One description as a description file declares it, the others built in code.
        qmlRegisterType<QmlMetadata>("org.kadrion.qml", 1, 0, "Metadata");
        qmlRegisterAnonymousType<QmlKeyframesMetadata>("org.kadrion.qml", 1);
        qmlRegisterType<QmlKeyframesParameter>("org.kadrion.qml", 1, 0, "Parameter");
        // Engine and component are locals that end with this method, while the description they
        // create lives on in the filter controller; hence its parent is cleared before it is
        // added.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kKeyedBrightness, QUrl());
        auto meta = qobject_cast<QmlMetadata*>(component.create());
        // If the text does not compile, create() returns null, the cast passes that on, and the
        // component's error text becomes the failure message.
        QVERIFY2(meta, qPrintable(component.errorString()));
        meta->setParent(nullptr);
        m_filters->addMetadata(meta);

        QmlMetadata* affine = addDescription("keyedAffine", "affine", "Size and Position");
        auto rect = new QmlKeyframesParameter(affine);
        rect->setProperty("property", "transition.rect");
        // Has the keys treated as whole rectangles instead of single numbers;
        // rectangleKeyframesShift checks the interpolated x and width.
        rect->setProperty("isRectangle", true);
        affine->keyframes()->appendParameter(rect);

        QmlMetadata* volume = addDescription("simpleVolume", "volume", "Gain");
        // Lists level as a simple property, not as a parameter. simpleKeyframesFollowTheEnd uses
        // this description to see its keys move with the end of the filter.
        volume->keyframes()->setProperty("simpleProperties", QStringList{"level"});
    }

    // QtTest calls this before every test function and every data row. Closing comes before
    // clearing so that anything announced while closing is not counted in the next test; it also
    // leaves no current producer, which invalidInputsAreIgnored needs.
    void init()
    {
        mlt().close();
        m_ins.clear();
        m_outs.clear();
    }

    // Reads back the description compiled in initTestCase. Row 0 is right because the catalogue is
    // in display order and "Brightness" sorts ahead of "Gain" and "Size and Position". Type and
    // allowTrim are absent from the text, so their defaults are checked too.
    void descriptionFileFields()
    {
        QmlMetadata* meta = m_filters->metadataModel()->get(0);
        QVERIFY(meta);
        QCOMPARE(meta->uniqueId(), QString("keyedBrightness"));
        QCOMPARE(meta->mlt_service(), QString("brightness"));
        QCOMPARE(meta->type(), QmlMetadata::Filter);
        QCOMPARE(meta->keyframes()->parameterCount(), 1);
        QmlKeyframesParameter* level = meta->keyframes()->parameter(0);
        QCOMPARE(level->property(), QString("level"));
        QCOMPARE(level->gangedProperties(), QStringList{"alpha"});
        QVERIFY(!level->isRectangle());
        QVERIFY(meta->keyframes()->allowTrim());
        QVERIFY(meta->qmlFilePath().isEmpty());
    }

    void versionChecks_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("same major and minor") << "7.22.0" << "7.22" << true;
        QTest::newRow("newer minimum") << "7.22.0" << "7.23.1" << false;
        QTest::newRow("no minimum") << "7.22.0" << "" << true;
        QTest::newRow("shorter is lower") << "7.1" << "7.1.0" << false;
        // Segments compare as numbers: 10 is above 9, although as text "7.10" would sort before
        // "7.9".
        QTest::newRow("numeric segments") << "7.10" << "7.9" << true;
        QTest::newRow("trailing text ignored") << "7.12.0-rc" << "7.12" << true;
        // Text without a leading number gives an empty version, which is lower than any real
        // minimum.
        QTest::newRow("unparsable engine version") << "unknown" << "1" << false;
    }

    void versionChecks()
    {
        QFETCH(QString, engine);
        QFETCH(QString, minimum);
        QFETCH(bool, accepted);

        QmlMetadata meta;
        meta.setMinimumVersion(minimum);
        QCOMPARE(meta.isMltVersion(engine), accepted);

        // Too old an engine turns keyframing off, but not trimming or smooth keys.
        meta.keyframes()->setProperty("allowAnimateIn", true);
        // Both flags are switched on before checkVersion, so a false value afterwards can only
        // come from the version check.
        meta.keyframes()->setProperty("allowAnimateOut", true);
        meta.keyframes()->setProperty("minimumVersion", minimum);
        meta.keyframes()->checkVersion(engine);
        QCOMPARE(meta.keyframes()->enabled(), accepted);
        QCOMPARE(meta.keyframes()->allowAnimateIn(), accepted);
        QCOMPARE(meta.keyframes()->allowAnimateOut(), accepted);
        QVERIFY(meta.keyframes()->allowTrim());
        QVERIFY(meta.keyframes()->allowSmooth());
    }

    // Favorites are stored under the unique id, which is the object name if there is one and the
    // service otherwise. Two descriptions of one service can therefore differ: marking softGlow
    // leaves the entry for frei0r.glow empty.
    void favoritesPerDescription()
    {
        QmlMetadata byService;
        byService.set_mlt_service("frei0r.glow");
        QmlMetadata byName;
        byName.set_mlt_service("frei0r.glow");
        byName.setObjectName("softGlow");
        QCOMPARE(byService.uniqueId(), QString("frei0r.glow"));
        QCOMPARE(byName.uniqueId(), QString("softGlow"));

        QSignalSpy changed(&byName, &QmlMetadata::changed);
        byName.setIsFavorite(true);
        byName.setIsFavorite(true); // the same value is stored and announced again
        QCOMPARE(changed.count(), 2);
        QCOMPARE(KadrionSettings::singleton().filterFavorite("softGlow"), QString("yes"));
        QCOMPARE(KadrionSettings::singleton().filterFavorite("frei0r.glow"), QString());

        QmlMetadata reloaded;
        reloaded.setObjectName("softGlow");
        reloaded.loadFavorite();
        QVERIFY(reloaded.isFavorite());
        QmlMetadata declared;
        declared.set_mlt_service("frei0r.glow");
        declared.setIsFavorite(true);
        // Written after setIsFavorite, because that call stores a value under the same key and
        // would overwrite this one.
        KadrionSettings::singleton().setFilterFavorite("frei0r.glow", "maybe");
        declared.loadFavorite(); // an unknown value keeps what the file declared
        QVERIFY(declared.isFavorite());
    }

    // A path stays empty until a file name is given, even with a directory set. Neither panel file
    // is created here, so the URLs are put together without looking at the disk.
    void panelPaths()
    {
        QmlMetadata meta;
        meta.setPath(QDir(m_dir.path()));
        QVERIFY(meta.qmlFilePath().isEmpty());
        QVERIFY(meta.vuiFilePath().isEmpty());
        meta.setQmlFileName("ui.qml");
        meta.setVuiFileName("vui.qml");
        QCOMPARE(meta.qmlFilePath(), QUrl::fromLocalFile(m_dir.filePath("ui.qml")));
        QCOMPARE(meta.vuiFilePath(), QUrl::fromLocalFile(m_dir.filePath("vui.qml")));
    }

    void loadingDescriptionFiles()
    {
        QTemporaryDir qml;
        QVERIFY(qml.isValid());
        // Creates missing parent directories first, since QFile does not make them.
        auto write = [&qml](const QString& path, const QString& text) {
            QDir(qml.path()).mkpath(QFileInfo(qml.filePath(path)).path());
            QFile file(qml.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        };
        const QString header = "import org.kadrion.qml 1.0\nMetadata {\n";
        write("filters/b/meta_bright.qml", header + "name: \"Brightness\"; mlt_service: \"brightness\"\n}\n");
        // No underscore after "meta", yet the file is expected to load; the deprecated flag adds a
        // suffix to its displayed name.
        write("filters/b/metaCrop.qml",
              header + "name: \"Crop\"; mlt_service: \"crop\"; isDeprecated: true\n}\n");
        // Expected to be left out, as the engine has no service of this name.
        write("filters/b/meta_missing.qml", header + "name: \"Missing\"; mlt_service: \"no.such\"\n}\n");
        write("filters/b/meta_future.qml",
              header + "name: \"Future\"; mlt_service: \"volume\"; minimumVersion: \"999\"\n}\n");
        // Two separate limits: the description's own 8.0 is met, so it is listed, but the 9999 of
        // its keyframes is not, so keyframing and animate-in are turned off.
        write("filters/b/meta_flip.qml", header
              + "name: \"Flip\"; mlt_service: \"avfilter.hflip\"; minimumVersion: \"8.0\"\n"
                "keyframes { minimumVersion: \"9999\"; allowAnimateIn: true }\n}\n");
        write("filters/a/meta_remap.qml",
              header + "name: \"Time Remap\"; mlt_service: \"timeremap\"; type: Metadata.Link\n}\n");
        // This file does not compile and the next one compiles to a type other than Metadata;
        // loading has to pass over both and carry on.
        write("filters/a/meta_broken.qml", header + "name: \n");
        write("filters/a/meta_plain.qml", "import QtQml 2.0\nQtObject {}\n");
        // Valid content, but the file name does not begin with "meta", so it is not picked up.
        write("filters/a/other.qml", header + "name: \"Other\"; mlt_service: \"mirror\"\n}\n");

        // A controller of its own keeps these descriptions out of the window's catalogue, where
        // they would change the rows and lookups of other tests.
        FilterController loader;
        loader.loadFilterMetadata(QDir(qml.path()));

        QStringList names;
        MetadataModel* catalogue = loader.metadataModel();
        for (int row = 0; row < catalogue->rowCount(); ++row)
            names << catalogue->get(row)->name();
        std::unique_ptr<Mlt::Properties> filters(mlt().repository()->filters());
        // The FFmpeg filter depends on how the engine was built, so the expected list and the
        // checks on row 2 are adapted to it.
        const bool hasFlip = filters->get_data("avfilter.hflip") != nullptr;
        QStringList expected{"Brightness", "Crop (DEPRECATED)"};
        if (hasFlip)
            expected << "Flip";
        expected << "Time Remap";
        // Comparing the whole list checks the order as well: Time Remap comes last although its
        // directory "a" sorts before "b".
        QCOMPARE(names, expected);

        QmlMetadata* brightness = catalogue->get(0);
        QCOMPARE(brightness->path(), QDir(qml.filePath("filters/b")));
        QCOMPARE(brightness->property("version").toString(), QString("4"));
        QCOMPARE(catalogue->get(catalogue->rowCount() - 1)->type(), QmlMetadata::Link);
        // The link's description has no version property, unlike the brightness filter's.
        QVERIFY(!catalogue->get(catalogue->rowCount() - 1)->property("version").isValid());
        if (hasFlip) {
            // The FFmpeg wrapper's version is compared without its prefix.
            QmlMetadata* flip = catalogue->get(2);
            QVERIFY(!flip->property("version").toString().startsWith("lavfi", Qt::CaseInsensitive));
            QVERIFY(!flip->keyframes()->enabled());
            QVERIFY(!flip->keyframes()->allowAnimateIn());
        }
    }

    void metadataLookup()
    {
        // Two descriptions of one service: the first in display order wins.
        QmlMetadata* later = addDescription(QString(), "mirror", "Mirror z");
        QmlMetadata* earlier = addDescription(QString(), "mirror", "Mirror a");
        Mlt::Filter mirror(mlt().profile(), "mirror");
        QCOMPARE(m_filters->metadataForService(&mirror), earlier);
        QVERIFY(later != earlier);

        // "kadrion:filter" names the description before the service does.
        Mlt::Filter volume(mlt().profile(), "volume");
        // simpleVolume describes this very service but has an id of its own, so the service name
        // alone does not find it. Only descriptions without an id are reached that way.
        QVERIFY(!m_filters->metadataForService(&volume));
        volume.set("kadrion:filter", "simpleVolume");
        QCOMPARE(m_filters->metadataForService(&volume)->uniqueId(), QString("simpleVolume"));
        volume.set("kadrion:filter", "noSuchFilter");
        QVERIFY(!m_filters->metadataForService(&volume));
        QVERIFY(!m_filters->metadataForService(nullptr));
    }

    void trimStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loader");
        QTest::addColumn<int>("clipIn");
        QTest::addColumn<int>("filterIn");
        QTest::addColumn<int>("filterOut");
        QTest::addColumn<int>("inDelta");
        QTest::addColumn<int>("expectedIn");
        QTest::addColumn<int>("announced"); // 0: nothing announced
        QTest::addColumn<int>("expectedAnimIn"); // -1: not set

        // Frames 0 to 24 make a fade of 25 frames. The length is recorded from the range before
        // the trim, so animIn is 25 although only 10 to 24 remains.
        QTest::newRow("fade-in follows") << "fadeInBrightness" << false << 0 << 0 << 24 << 10 << 10 << 10 << 25;
        // 5 - 20 would be -15, so the start stops at 0 and the announced delta is the distance
        // really moved, 0 - 5 = -5, not the requested -20.
        QTest::newRow("clamped to the first frame")
            << "fadeInBrightness" << false << 5 << 5 << 29 << -20 << 0 << -5 << 25;
        QTest::newRow("filter at the start follows") << "" << false << 0 << 0 << 99 << 10 << 10 << 10 << -1;
        // Starts at 30 while the clip starts at 0, so it is not tied to the clip's start and
        // nothing is announced.
        QTest::newRow("later filter stays") << "" << false << 0 << 30 << 99 << 10 << 30 << 0 << -1;
        QTest::newRow("loader filter stays") << "" << true << 0 << 0 << 99 << 10 << 0 << 0 << -1;
    }

    // The controller is given the clip's old in and out plus the deltas; a positive inDelta cuts
    // the start. The out delta is zero here, so the filter's end must stay put and no end move may
    // be announced.
    void trimStart()
    {
        QFETCH(QString, name);
        QFETCH(bool, loader);
        QFETCH(int, clipIn);
        QFETCH(int, filterIn);
        QFETCH(int, filterOut);
        QFETCH(int, inDelta);
        QFETCH(int, expectedIn);
        QFETCH(int, announced);
        QFETCH(int, expectedAnimIn);

        ProducerPtr clip = colorClip(clipIn, 99);
        const QByteArray id = name.toUtf8();
        FilterPtr filter = attach(*clip, "brightness", id.isEmpty() ? nullptr : id.constData(), filterIn, filterOut);
        if (loader)
            filter->set("_loader", 1);

        Controller::adjustClipFilters(*clip, clipIn, 99, inDelta, 0);

        QCOMPARE(filter->get_in(), expectedIn);
        QCOMPARE(filter->get_out(), filterOut);
        // Checks that the property exists rather than reading it, because an unset property also
        // reads as 0.
        if (expectedAnimIn >= 0)
            QCOMPARE(filter->get_int("kadrion:animIn"), expectedAnimIn);
        else
            QVERIFY(!filter->property_exists("kadrion:animIn"));
        QCOMPARE(m_ins.count(), announced ? 1 : 0);
        if (announced) {
            QCOMPARE(m_ins.first().delta, announced);
            QCOMPARE(m_ins.first().service, filter->get_service());
        }
        QVERIFY(m_outs.isEmpty());
    }

    void setInMovesFiltersOfCurrentProducer()
    {
        ProducerPtr clip = colorClip(0, 99);
        // The copied wrapper refers to the same engine producer as clip, not to a duplicate.
        // Filters are then attached through the controller's current producer, the one setIn and
        // setOut work on.
        QCOMPARE(mlt().setProducer(new Mlt::Producer(*clip)), 0);
        FilterPtr fade = attach(*mlt().producer(), "brightness", "fadeInBrightness", 0, 24);
        FilterPtr fadeOut = attach(*mlt().producer(), "volume", "fadeOutVolume", 75, 99);

        mlt().setIn(0); // the same point: nothing moves, nothing is announced
        QCOMPARE(fade->get_in(), 0);
        QVERIFY(!fade->property_exists("kadrion:animIn"));
        QVERIFY(m_ins.isEmpty());

        // Only the fade-in starts at the clip's in point. The fade-out begins at 75, so a single
        // announcement is expected.
        mlt().setIn(10);
        QCOMPARE(mlt().producer()->get_in(), 10);
        QCOMPARE(fade->get_in(), 10);
        QCOMPARE(m_ins.count(), 1);
        QCOMPARE(m_ins.first().delta, 10);

        // The end's delta is old minus new, 99 - 89 = 10, so cutting the end is positive just as
        // cutting the start is. The fade-out keeps its start and becomes shorter.
        mlt().setOut(89);
        QCOMPARE(mlt().producer()->get_out(), 89);
        QCOMPARE(fadeOut->get_out(), 89);
        QCOMPARE(fadeOut->get_in(), 75);
        QCOMPARE(m_outs.count(), 1);
        QCOMPARE(m_outs.first().delta, 10);
        QCOMPARE(m_outs.first().service, fadeOut->get_service());
        mlt().setOut(89);
        QCOMPARE(m_outs.count(), 1);
    }

    void fadeOutCurves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("alpha"); // -1: not set
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("firstValue");
        QTest::addColumn<double>("lastValue");
        QTest::addColumn<mlt_keyframe_type>("firstType");

        QTest::newRow("volume") << "fadeOutVolume" << "volume" << -1 << "level" << 0.0 << -60.0
                                << mlt_keyframe_linear;
        // The brightness fade is written to alpha unless alpha is already set to 1; the next row
        // sets that and expects the curve on level.
        QTest::newRow("brightness on alpha") << "fadeOutBrightness" << "brightness" << -1 << "alpha" << 1.0 << 0.0
                                             << mlt_keyframe_linear;
        QTest::newRow("brightness on level") << "fadeOutBrightness" << "brightness" << 1 << "level" << 1.0 << 0.0
                                             << mlt_keyframe_linear;
        // Without a GPU the opacity service may not be made; the curve lives on the properties.
        Mlt::Filter opacity(mlt().profile(), "movit.opacity");
        QTest::newRow("movit") << "fadeOutMovit" << (opacity.is_valid() ? "movit.opacity" : "brightness") << -1
                               << "opacity" << 1.0 << 0.0 << mlt_keyframe_smooth;
    }

    void fadeOutCurves()
    {
        QFETCH(QString, name);
        QFETCH(QString, service);
        QFETCH(int, alpha);
        QFETCH(QString, property);
        QFETCH(double, firstValue);
        QFETCH(double, lastValue);
        QFETCH(mlt_keyframe_type, firstType);

        // Filter of length 120 at the clip's end; trimming 20 frames leaves 100 with a fade of 25.
        ProducerPtr clip = colorClip(0, 119);
        FilterPtr filter = attach(*clip, service.toLatin1().constData(), name.toLatin1().constData(), 0, 119);
        filter->set("kadrion:animOut", 25);
        if (alpha >= 0)
            filter->set("alpha", alpha);

        // The filter goes from 120 to 100 frames. With animOut at 25 the fade starts at 100 - 25 =
        // 75 and ends on the last frame, 99.
        Controller::adjustClipFilters(*clip, 0, 119, 0, 20);

        QCOMPARE(filter->get_out(), 99);
        QCOMPARE(filter->get_length(), 100);
        const QByteArray p = property.toLatin1();
        QCOMPARE(keyFrames(*filter, p.constData()), (QList<int>{75, 99}));
        QCOMPARE(filter->anim_get_double(p.constData(), 75, 100), firstValue);
        QCOMPARE(filter->anim_get_double(p.constData(), 99, 100), lastValue);
        QCOMPARE(keyType(*filter, p.constData(), 0), firstType);
        QCOMPARE(keyType(*filter, p.constData(), 1), mlt_keyframe_linear);
        QCOMPARE(m_outs.count(), 1);
        QCOMPARE(m_outs.first().delta, 20);
        QCOMPARE(m_outs.first().service, filter->get_service());
    }

    // Without a stored animOut the length before the trim is used: 99 - 50 + 1 = 50. Only 40
    // frames remain, so a start at 40 - 50 = -10 is held at 0 and the last key is 39. The keys
    // count from the filter's start, not from clip frame 50.
    void fadeOutWithoutLengthTakesTheFilterLength()
    {
        ProducerPtr clip = colorClip(0, 99);
        FilterPtr filter = attach(*clip, "volume", "fadeOutVolume", 50, 99);
        Controller::adjustClipFilters(*clip, 0, 99, 0, 10);
        QCOMPARE(filter->get_int("kadrion:animOut"), 50);
        QCOMPARE(filter->get_out(), 89);
        // The whole shortened filter fades.
        QCOMPARE(keyFrames(*filter, "level"), (QList<int>{0, 39}));
    }

    void keyframesShift_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QList<int>>("expectedFrames");
        QTest::addColumn<int>("animIn"); // -1: the filter starts after the clip's in point

        // Cutting 20 frames drops the keys at 0 and 10, moves 50 to 30 and inserts a key at 0 to
        // hold the value at the cut.
        QTest::newRow("start cut past the first key") << 20 << QList<int>{0, 30} << 0;
        // The key at 10 lands exactly on 0, so no extra key is needed and 50 becomes 40.
        QTest::newRow("start cut on a key") << 10 << QList<int>{0, 40} << 0;
        // The clip starts at 5, so there is room to extend by 5 frames; every key moves later by 5
        // and none is added at 0.
        QTest::newRow("start extended") << -5 << QList<int>{5, 15, 55} << 0;
        QTest::newRow("animate-in keeps the keys") << 20 << QList<int>{0, 10, 50} << 15;
        QTest::newRow("filter starting later keeps its keys") << 20 << QList<int>{0, 10, 50} << -1;
    }

    // Shifting is expected only if the filter starts at the clip's in point and has no animate-in.
    // animIn selects the case: 0 sets nothing, a positive value is stored on the filter, and -1
    // moves the filter's start to 30.
    void keyframesShift()
    {
        QFETCH(int, delta);
        QFETCH(QList<int>, expectedFrames);
        QFETCH(int, animIn);

        ProducerPtr clip = colorClip(5, 104);
        // "~" marks a smooth key: the key inserted at the cut must take that type.
        const char* level = "0=0.2;10~=0.6;50=1";
        const char* alpha = "0=1;10~=0.5;50=0";
        // A separate filter works out the original curve at the cut before anything is shifted. It
        // also spares the tested filter an early read, which would turn its text into an
        // animation.
        Mlt::Filter probe(mlt().profile(), "brightness");
        probe.set("level", level);
        probe.set("alpha", alpha);
        const double levelAtCut = probe.anim_get_double("level", delta, 100);
        const double alphaAtCut = probe.anim_get_double("alpha", delta, 100);
        // Keyframe text that nothing has read as an animation yet, as loaded from a project.
        FilterPtr filter = attach(*clip, "brightness", "keyedBrightness", 5, 104);
        filter->set("level", level);
        filter->set("alpha", alpha);
        if (animIn > 0)
            filter->set("kadrion:animIn", animIn);
        if (animIn < 0)
            filter->set_in_and_out(30, 104);

        Controller::adjustClipFilters(*clip, 5, 104, delta, 0);

        // In both of these cases the text must come back unchanged, character for character, so
        // there are no shifted keys to examine.
        if (animIn) {
            QCOMPARE(QString(filter->get("level")), QString(level));
            QCOMPARE(QString(filter->get("alpha")), QString(alpha));
            return;
        }
        QCOMPARE(keyFrames(*filter, "level"), expectedFrames);
        QCOMPARE(keyFrames(*filter, "alpha"), expectedFrames);
        // The first frame after the cut must look as it did before. The smooth type comes from the
        // key at 10, which is the key at the cut for a delta of 10 and the last one before it for
        // 20.
        if (delta > 0) {
            QCOMPARE(filter->anim_get_double("level", 0, 100), levelAtCut);
            QCOMPARE(filter->anim_get_double("alpha", 0, 100), alphaAtCut);
            QCOMPARE(keyType(*filter, "level", 0), mlt_keyframe_smooth);
            QCOMPARE(keyType(*filter, "alpha", 0), mlt_keyframe_smooth);
        }
        // The stored text is what a saved project keeps.
        QCOMPARE(QString(filter->get("level")).count('='), expectedFrames.count());
    }

    void rectangleKeyframesShift()
    {
        ProducerPtr clip = colorClip(0, 99);
        FilterPtr filter = attach(*clip, "affine", "keyedAffine", 0, 99);
        filter->set("transition.rect", "0=0 0 100 100 1;50=100 100 200 200 1");

        Controller::adjustClipFilters(*clip, 0, 99, 20, 0);

        QCOMPARE(keyFrames(*filter, "transition.rect"), (QList<int>{0, 30}));
        // The cut at 20 lies 20/50 = 0.4 of the way between the keys: x is 0 + 0.4 * 100 = 40 and
        // the width is 100 + 0.4 * 100 = 140. The key at 50 moves to 30 with its values intact.
        const mlt_rect first = filter->anim_get_rect("transition.rect", 0, 100);
        QCOMPARE(first.x, 40.0);
        QCOMPARE(first.w, 140.0);
        const mlt_rect last = filter->anim_get_rect("transition.rect", 30, 100);
        QCOMPARE(last.x, 100.0);
    }

    void simpleKeyframesFollowTheEnd_data()
    {
        QTest::addColumn<int>("outDelta");
        QTest::addColumn<QList<int>>("expectedFrames");

        // 80 frames remain, so the fade starts at 80 - 25 = 55 and ends at 79. The animate-in keys
        // at 0 and 10 stay.
        QTest::newRow("end trimmed") << 20 << QList<int>{0, 10, 55, 79};
        QTest::newRow("end extended a little") << -20 << QList<int>{0, 10, 95, 119};
        // The fade's new start lies past the old last key.
        QTest::newRow("end extended far") << -100 << QList<int>{0, 10, 175, 199};
    }

    void simpleKeyframesFollowTheEnd()
    {
        QFETCH(int, outDelta);
        QFETCH(QList<int>, expectedFrames);

        ProducerPtr clip = colorClip(0, 99);
        FilterPtr filter = attach(*clip, "volume", "simpleVolume", 0, 99);
        filter->set("kadrion:animIn", 10);
        filter->set("kadrion:animOut", 25);
        filter->set("level", "0=-60;10=0;75=0;99=-60");

        Controller::adjustClipFilters(*clip, 0, 99, 0, outDelta);

        QCOMPARE(filter->get_out(), 99 - outDelta);
        QCOMPARE(keyFrames(*filter, "level"), expectedFrames);
        QCOMPARE(m_outs.count(), 1);
    }

    void stabilisationResultsDropped_data()
    {
        QTest::addColumn<int>("inDelta");
        QTest::addColumn<int>("outDelta");
        QTest::addColumn<bool>("kept");

        QTest::newRow("start trimmed") << 5 << 0 << false;
        QTest::newRow("end trimmed") << 0 << 5 << false;
        QTest::newRow("nothing moved") << 0 << 0 << true;
    }

    // A move of either end must discard the stored results, and a call with both deltas at zero
    // must keep them. The filter belongs to no clip, so adjustFilter is called on it directly.
    void stabilisationResultsDropped()
    {
        QFETCH(int, inDelta);
        QFETCH(int, outDelta);
        QFETCH(bool, kept);

        FilterPtr filter(new Mlt::Filter(mlt().profile(), "vidstab"));
        if (!filter->is_valid())
            QSKIP("the engine has no vidstab filter");
        filter->set("results", "stab.trf");
        Controller::adjustFilter(filter.get(), 0, 99, inDelta, outDelta);
        // Counts as dropped whether the property was removed or merely emptied.
        QCOMPARE(filter->property_exists("results") && qstrlen(filter->get("results")) > 0, kept);
    }

    void copyPasteKeepsRelativePositions_data()
    {
        QTest::addColumn<int>("targetIn");
        QTest::addColumn<int>("targetOut");
        QTest::addColumn<int>("expectedOut");

        // The source filter starts 5 frames after its clip and lasts 30, so on a target starting
        // at 100 it covers 105 to 134.
        QTest::newRow("long target") << 100 << 299 << 134;
        // 55 to 84 would run past the target's end, so the out point stops at 69.
        QTest::newRow("short target clamps to its end") << 50 << 69 << 69;
    }

    void copyPasteKeepsRelativePositions()
    {
        QFETCH(int, targetIn);
        QFETCH(int, targetOut);
        QFETCH(int, expectedOut);

        // Source clip 10..109: a filter from 5 frames after the in point, 30 frames long,
        // one over the whole clip, one switched off and one from the loader.
        ProducerPtr source = colorClip(10, 109);
        FilterPtr part = attach(*source, "brightness", nullptr, 15, 44);
        part->set("level", 0.5);
        attach(*source, "volume", "gain", 10, 109);
        attach(*source, "mirror", nullptr, 10, 109)->set("disable", 1);
        attach(*source, "brightness", nullptr, 10, 109)->set("_loader", 1);

        mlt().copyFilters(source.get());
        Mlt::Producer* clipboard = mlt().filtersClipboard();
        QCOMPARE(clipboard->get_int("kadrion:filtersClipboard"), 1);
        // Four filters are attached, but the disabled one and the loader's one are left out of the
        // clipboard.
        QCOMPARE(clipboard->filter_count(), 2);

        ProducerPtr target = colorClip(targetIn, targetOut);
        // Deliberately runs 10 frames past the target's end, to show whether pasting alters
        // filters it did not add.
        attach(*target, "brightness", "existing", targetIn, targetOut + 10)->set("level", 0.9);
        mlt().pasteFilters(target.get());

        QCOMPARE(target->filter_count(), 3);
        FilterPtr existing(target->filter(0));
        QCOMPARE(existing->get_out(), targetOut + 10); // filters already there are not fitted
        FilterPtr pasted(target->filter(1));
        QCOMPARE(QString(pasted->get("mlt_service")), QString("brightness"));
        QCOMPARE(pasted->get_double("level"), 0.5);
        QCOMPARE(pasted->get_in(), targetIn + 5);
        QCOMPARE(pasted->get_out(), expectedOut);
        FilterPtr whole(target->filter(2));
        QCOMPARE(QString(whole->get("kadrion:filter")), QString("gain"));
        // A filter over the whole source covers the whole target, whatever the lengths: 100 source
        // frames become 200 in the first row and 20 in the second.
        QCOMPARE(whole->get_in(), targetIn);
        QCOMPARE(whole->get_out(), targetOut);

        // The clipboard is kept for the next paste.
        ProducerPtr again = colorClip(0, 49);
        mlt().pasteFilters(again.get());
        QCOMPARE(again->filter_count(), 2);
    }

    // The second copy must go by the filter's present range, 0 to 99, which is the whole clip and
    // so becomes 0 to 199. An end point remembered from the first copy would give 49.
    void recopyAfterLengtheningKeepsFullSpan()
    {
        // A filter pasted short, then stretched to the clip's end, is copied as running to the end.
        ProducerPtr source = colorClip(0, 99);
        attach(*source, "brightness", nullptr, 0, 49);
        mlt().copyFilters(source.get());
        ProducerPtr middle = colorClip(0, 99);
        mlt().pasteFilters(middle.get());
        FilterPtr pasted(middle->filter(0));
        pasted->set_in_and_out(0, 99);
        mlt().copyFilters(middle.get());
        ProducerPtr target = colorClip(0, 199);
        mlt().pasteFilters(target.get());
        QCOMPARE(FilterPtr(target->filter(0))->get_out(), 199);
    }

    // Given a source producer, pasteFilters takes its filters directly and not from the clipboard.
    // Disabled filters then come along and stay disabled, while the loader's are still skipped.
    void pasteFromProducerIncludesDisabled()
    {
        ProducerPtr source = colorClip(0, 99);
        attach(*source, "brightness", nullptr, 0, 99)->set("disable", 1);
        attach(*source, "volume", nullptr, 0, 99)->set("_loader", 1);
        ProducerPtr target = colorClip(0, 49);
        mlt().pasteFilters(target.get(), source.get());
        QCOMPARE(target->filter_count(), 1);
        FilterPtr pasted(target->filter(0));
        QCOMPARE(pasted->get_int("disable"), 1);
        QCOMPARE(pasted->get_out(), 49);
    }

    void copyAndPasteOnMediaClips()
    {
        const QString video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0);
        QVERIFY(!video.isEmpty());
        QCOMPARE(mlt().open(video, video), 0);
        Mlt::Producer* current = mlt().producer();
        QCOMPARE(current->type(), mlt_service_chain_type);
        current->set_in_and_out(10, 39);
        attach(*current, "brightness", "fadeInBrightness", 10, 19);

        QList<QByteArray> linkServices;
        std::unique_ptr<Mlt::Properties> links(mlt().repository()->links());
        for (int i = 0; links && i < links->count(); ++i)
            linkServices << links->get_name(i);
        const bool withLink = linkServices.contains("timeremap");
        // Wraps the chain that is already current, so the link attached through this wrapper
        // belongs to the current producer as well.
        Mlt::Chain sourceChain(*current);
        if (withLink) {
            Mlt::Link link("timeremap");
            QVERIFY(link.is_valid());
            sourceChain.attach(link);
        }

        mlt().copyFilters(); // the current producer
        QCOMPARE(mlt().filtersClipboard()->filter_count(), 1);

        Mlt::Producer media(mlt().profile(), video.toUtf8().constData());
        Mlt::Chain other(mlt().profile());
        other.set_source(media);
        QVERIFY(other.is_valid());
        other.set_in_and_out(0, 29);
        // Read before the first paste, because a chain may already have links; the final count
        // therefore also shows that pasting from the clipboard added none.
        const int linksBefore = other.link_count();
        mlt().pasteFilters(&other);
        QCOMPARE(other.filter_count(), 1);
        FilterPtr fade(other.filter(0));
        // The source filter covers the first 10 frames of a clip starting at 10; on a clip
        // starting at 0 that is 0 to 9. The source had no animIn, so pasting supplies the fade
        // length of 10.
        QCOMPARE(fade->get_in(), 0);
        QCOMPARE(fade->get_out(), 9);
        QCOMPARE(fade->get_int("kadrion:animIn"), 10);

        // Straight from chain to chain the links come along too.
        mlt().pasteFilters(&other, current);
        QCOMPARE(other.filter_count(), 2);
        QCOMPARE(other.link_count(), linksBefore + (withLink ? 1 : 0));
    }

    void linksFollowTheClip_data()
    {
        QTest::addColumn<int>("inDelta");
        QTest::addColumn<int>("outDelta");
        QTest::addColumn<int>("expectedIn");
        QTest::addColumn<int>("expectedOut");

        QTest::newRow("both ends trimmed") << 10 << 5 << 20 << 44;
        // 10 - 30 would be -20, so the link's start stops at 0 and the announced delta is -10.
        QTest::newRow("start extended past the first frame") << -30 << 0 << 0 << 49;
    }

    // Links follow the clip's ends as filters do, with their range kept in plain "in" and "out"
    // properties. The end is announced once even if its delta is 0, unlike the filters in
    // trimStart, which announce no end in that case.
    void linksFollowTheClip()
    {
        QFETCH(int, inDelta);
        QFETCH(int, outDelta);
        QFETCH(int, expectedIn);
        QFETCH(int, expectedOut);

        Mlt::Producer media(mlt().profile(), "color", "blue");
        media.set("length", 1000);
        Mlt::Chain chain(mlt().profile());
        chain.set_source(media);
        chain.set_in_and_out(10, 49);
        Mlt::Link link("timeremap");
        if (!link.is_valid())
            QSKIP("the engine has no timeremap link");
        chain.attach(link);
        link.set("in", 10);
        link.set("out", 49);

        Controller::adjustClipFilters(chain, 10, 49, inDelta, outDelta);

        QCOMPARE(link.get_int("in"), expectedIn);
        QCOMPARE(link.get_int("out"), expectedOut);
        QCOMPARE(m_ins.count(), 1);
        QCOMPARE(m_ins.first().delta, expectedIn - 10);
        QCOMPARE(m_ins.first().service, link.get_service());
        QCOMPARE(m_outs.count(), 1);
        QCOMPARE(m_outs.first().delta, outDelta);
    }

    // Where two filters share a name, the one attached first is returned: its out is 9, not 19.
    // The caller owns the returned wrapper. An unknown name or a null producer gives null.
    void getFilterFindsByName()
    {
        ProducerPtr clip = colorClip(0, 99);
        attach(*clip, "brightness", "fadeInBrightness", 0, 9);
        attach(*clip, "volume", "fadeInVolume", 0, 9);
        attach(*clip, "volume", "fadeInVolume", 0, 19);
        std::unique_ptr<Mlt::Filter> found(Controller::getFilter("fadeInVolume", clip.get()));
        QVERIFY(found);
        QCOMPARE(found->get_out(), 9);
        QVERIFY(!Controller::getFilter("fadeOutVolume", clip.get()));
        QVERIFY(!Controller::getFilter("fadeInVolume", nullptr));
    }

    // Null or invalid filters, a missing description and a missing current producer must neither
    // crash nor announce a move. init has closed the producer, so the copy and paste calls without
    // arguments have nothing to work on.
    void invalidInputsAreIgnored()
    {
        Controller::adjustFilter(nullptr, 0, 99, 10, 10);
        Mlt::Filter invalid(mlt().profile(), "no-such-filter");
        QVERIFY(!invalid.is_valid());
        Controller::adjustFilter(&invalid, 0, 99, 10, 10);
        Mlt::Filter plain(mlt().profile(), "brightness");
        Controller::adjustFilterKeyframes(plain, nullptr, 10);
        mlt().copyFilters(); // no current producer: the clipboard stays
        mlt().pasteFilters();
        QVERIFY(m_ins.isEmpty());
        QVERIFY(m_outs.isEmpty());
    }
};

// Creates the application object and runs the private slots in the order they are declared. The
// class sits in a source file and uses Q_OBJECT, so its generated meta-object code has to be
// included below it.
QTEST_MAIN(TestFilterClipboard)
#include "tst_filterclipboard.moc"
