/*
 * Loads filter panels, from inline QML or from the application's own files, on real MLT filters
 * and checks that values pass both ways between panel and engine. A test attaches an engine filter
 * to a clip, wraps it in a QmlFilter, has load() create the panel and finds its parts by object
 * name with child(). Stored values are read back from the engine filter, not from the panel. The
 * tests share the metadata, temporary folder and warning recorder that initTestCase() prepares,
 * and most end by requiring that no warning was recorded.
 */
#include <QtTest>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QColor>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

#include <Mlt.h>

#include "jobs/jobqueue.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;

namespace {

// Searches the whole tree below root, not just its direct children, and returns null when nothing
// has that name.
QObject* child(QObject* root, const char* name)
{
    return root->findChild<QObject*>(QString::fromLatin1(name));
}

// Emits the button's signal through the meta-object, so no window, geometry or mouse event is
// needed. A failed QVERIFY here returns from click() alone; the calling test runs on.
void click(QObject* button)
{
    QVERIFY(button);
    // Emitting the signal directly would work on a disabled button too, so the state a user's
    // click depends on is checked first.
    QVERIFY(button->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
}

} // namespace

// The preset and analysis rows of the filter panels, loaded on the shared engine
// on real engine filters.
class TestFilterPanelRows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Describes the brightness filter for the tests that use it. Its object name is also the name
    // of the presets folder, app/presets/panelBrightness.
    QmlMetadata m_meta;
    // Exists from the end of initTestCase() to cleanupTestCase() and is emptied before each test,
    // so a test answers for its own warnings only.
    std::unique_ptr<TestSupport::WarningRecorder> m_warnings;

    // Creates a panel from the file at url or, when url is empty, from text. Returns null after
    // logging the component's errors if creation fails. The context keeps a plain pointer to
    // filter, so the filter must outlive the panel; callers declare it first, which destroys it
    // last.
    std::unique_ptr<QObject> load(QmlFilter& filter, const QByteArray& text, const QUrl& url = QUrl())
    {
        QQmlEngine* engine = QmlUtilities::sharedEngine();
        auto context = new QQmlContext(engine->rootContext());
        QmlUtilities::setCommonProperties(context);
        // Bindings are evaluated during create(), so the panel's "filter" must be in the context
        // by then.
        context->setContextProperty("filter", &filter);
        QQmlComponent component(engine);
        if (url.isEmpty())
            component.setData(text, QUrl());
        else
            component.loadUrl(url);
        std::unique_ptr<QObject> panel(component.create(context));
        // The panel's bindings go on using the context after this function returns. As the panel's
        // child it lives as long as they do and is deleted with it.
        if (panel)
            context->setParent(panel.get());
        else
            qWarning() << component.errorString();
        // Lets work that the panel queued while it was created run before the test looks at it.
        QCoreApplication::processEvents();
        return panel;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Comes before the main window and the filters are created, so that presets are written
        // below the temporary folder and not in the user's own data.
        KadrionSettings::setAppDataForSession(m_dir.filePath("app"));
        Controller::useHeadless();
        MainWindow::singleton();
        QmlUtilities::registerCommonTypes();
        m_meta.setObjectName("panelBrightness");
        m_meta.set_mlt_service("brightness");
        // Created last, so messages from starting the application are not counted against the
        // tests.
        m_warnings.reset(new TestSupport::WarningRecorder);
    }

    void cleanupTestCase() { m_warnings.reset(); }

    void init() { m_warnings->clear(); }

    // Takes one preset through its life in the panel: level 0.3 is saved as "Dim", changed to 0.9
    // in the engine, brought back to 0.3 by choosing the preset, and the preset is then deleted.
    void presetRowSavesAndAppliesThePanelsValues()
    {
        Mlt::Producer clip(Controller::singleton().profile(), "color", "red");
        Mlt::Filter engineFilter(Controller::singleton().profile(), "brightness");
        clip.attach(engineFilter);
        engineFilter.set("level", 0.3);
        QmlFilter filter(engineFilter, &m_meta);
        auto panel = load(filter, "import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                                  "FilterPanel { defaults: ({alpha: 1})\n"
                                  "  SliderRow { objectName: 'levelRow'; name: 'level'; from: 0; to: 1; "
                                  "stepSize: 0.01; decimals: 2 } }");
        QVERIFY(panel);
        QObject* row = child(panel.get(), "presetRow");
        QVERIFY(row && row->property("visible").toBool());
        // "level" comes from the slider row, while "alpha" has no row and comes from the panel's
        // defaults. Both must be saved with a preset.
        QCOMPARE(row->property("parameters").toStringList(), QStringList({"alpha", "level"}));

        QObject* combo = child(panel.get(), "presetCombo");
        combo->setProperty("editText", "Dim");
        click(child(panel.get(), "savePresetButton"));
        // The list starts with an empty entry at index 0, so the first saved preset stands at
        // index 1. The combo box must have moved there.
        QCOMPARE(filter.presets(), QStringList({QString(), "Dim"}));
        QCOMPARE(combo->property("currentIndex").toInt(), 1);

        engineFilter.set("level", 0.9);
        // Emits the signal that follows a user's choice, with the index of "Dim".
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1)));
        QCOMPARE(engineFilter.get_double("level"), 0.3);
        QObject* slider = nullptr;
        // The slider inside the row is found by its class name. QML may add a suffix to the names
        // of its types, so part of the name is compared, not the whole.
        for (QObject* object : child(panel.get(), "levelRow")->findChildren<QObject*>()) {
            if (QByteArray(object->metaObject()->className()).contains("Slider"))
                slider = object;
        }
        QVERIFY(slider);
        QCOMPARE(slider->property("value").toDouble(), 0.3);

        click(child(panel.get(), "deletePresetButton"));
        QCOMPARE(filter.presets(), QStringList({QString()}));
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }

    // While the engine renders the filter it rewrites the text of a keyed property, so
    // text read at the same time may be freed: a change made then must still be a key.
    void aKeyedRowKeepsItsKeysWhileTheEngineRenders()
    {
        Mlt::Profile& profile = Controller::singleton().profile();
        Mlt::Producer clip(profile, "color", "0x808080");
        // Gives the clip the 100 frames, 0 to 99, that the render loop goes through.
        clip.set("length", 100);
        Mlt::Filter engineFilter(profile, "brightness");
        clip.attach(engineFilter);
        QmlFilter filter(engineFilter, &m_meta);
        auto panel = load(filter, "import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                                  "FilterPanel { SliderRow { objectName: 'levelRow'; name: 'level'; "
                                  "keyframable: true; from: 0; to: 200; factor: 100 } }");
        QVERIFY(panel);
        QObject* row = child(panel.get(), "levelRow");
        QVERIFY(row);
        // Two keys, at frames 0 and 50. The stores below may replace a key's value but must
        // neither add nor drop one.
        filter.set("level", 0.5, 0);
        filter.set("level", 1.5, 50);

        // Written by the test and read by the render thread, hence atomic.
        std::atomic_bool stop {false};
        // From here to join() there must be no QVERIFY or QCOMPARE: a failure would return from
        // the test and destroy a running std::thread, which ends the whole program. Results are
        // collected in keys and compared afterwards.
        std::thread render([&clip, &stop] {
            for (int frame = 0; !stop; frame = (frame + 1) % 100) {
                clip.seek(frame);
                std::unique_ptr<Mlt::Frame> image(clip.get_frame());
                mlt_image_format format = mlt_image_rgba;
                int width = 0;
                int height = 0;
                // MLT renders lazily: get_frame() only prepares the frame, and asking for its
                // image is what runs the attached filter.
                image->get_image(format, width, height);
            }
        });
        int keys = 2;
        // Stops at the first round where the key count is no longer 2, so a loss is kept in keys
        // and not hidden by a later store.
        for (int i = 0; i < 100000 && keys == 2; ++i) {
            // The value alternates between 90 and 80, so each store is a real change from the one
            // before.
            QMetaObject::invokeMethod(row, "store", Q_ARG(QVariant, QVariant(i % 2 ? 80.0 : 90.0)));
            Mlt::Animation animation(engineFilter.get_animation("level"));
            // A property that has lost its animation counts as 0 keys, which also ends the loop.
            keys = animation.is_valid() ? animation.key_count() : 0;
        }
        stop = true;
        render.join();
        QCOMPARE(keys, 2);
        // The key at frame 50 must keep its value as well as its place.
        QCOMPARE(filter.getDouble("level", 50), 1.5);
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }

    // The reason is text the message must also contain. The first row gives none, so there only
    // the message's opening is checked.
    void failedSaveIsShownInThePanel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in the way") << "Blocked" << QString();
        QTest::newRow("a name leading out of the folder") << "../../x" << "A preset name cannot";
    }

    void failedSaveIsShownInThePanel()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        Mlt::Producer clip(Controller::singleton().profile(), "color", "red");
        Mlt::Filter engineFilter(Controller::singleton().profile(), "brightness");
        clip.attach(engineFilter);
        QmlFilter filter(engineFilter, &m_meta);
        // A folder named like the preset file makes writing that file fail. mkpath() also succeeds
        // when the folder exists, so the second data row can repeat it.
        QVERIFY(QDir().mkpath(m_dir.filePath("app/presets/panelBrightness/Blocked")));
        auto panel = load(filter, "import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                                  "FilterPanel { SliderRow { name: 'level' } }");
        QVERIFY(panel);
        child(panel.get(), "presetCombo")->setProperty("editText", name);
        click(child(panel.get(), "savePresetButton"));
        QObject* message = child(panel.get(), "presetMessage");
        const QString text = message->property("text").toString();
        QVERIFY2(text.startsWith("The preset was not saved"), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(message->property("visible").toBool());
        QVERIFY(!QFile::exists(m_dir.filePath("x")));
    }

    // A fade row adds no parameter to save, although it has a name. The preset row still exists in
    // the panel but stays hidden.
    void panelsWithoutParameterRowsShowNoPresets()
    {
        Mlt::Producer clip(Controller::singleton().profile(), "color", "red");
        Mlt::Filter engineFilter(Controller::singleton().profile(), "brightness");
        clip.attach(engineFilter);
        QmlFilter filter(engineFilter, &m_meta);
        auto panel = load(filter, "import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                                  "FilterPanel { FadeRow { name: 'level' } }");
        QVERIFY(panel);
        QVERIFY(!child(panel.get(), "presetRow")->property("visible").toBool());
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }

    // A colour row offers the screen picker next to its colour dialog; a picked colour is stored.
    void colourRowsOfferTheScreenPicker()
    {
        Mlt::Producer clip(Controller::singleton().profile(), "color", "red");
        Mlt::Filter engineFilter(Controller::singleton().profile(), "frei0r.colgate");
        // The filter comes from a frei0r plugin, which need not be installed.
        if (!engineFilter.is_valid())
            QSKIP("no white balance filter here");
        clip.attach(engineFilter);
        QmlMetadata meta;
        meta.setObjectName("whiteBalance");
        meta.set_mlt_service(engineFilter.get("mlt_service"));
        QmlFilter filter(engineFilter, &meta);
        const QUrl url = QUrl::fromLocalFile(QmlUtilities::qmlDir().filePath("filters/whitebalance/ui_white_balance.qml"));
        auto panel = load(filter, QByteArray(), url);
        QVERIFY(panel);
        QObject* pick = child(panel.get(), "pickColorButton");
        QVERIFY(pick && pick->property("visible").toBool());
        QObject* picker = nullptr;
        for (QObject* object : panel->findChildren<QObject*>()) {
            if (QByteArray(object->metaObject()->className()).startsWith("ColorPickerItem"))
                picker = object;
        }
        QVERIFY(picker);
        QObject* row = pick->parent();
        // Climbs from the button to the nearest ancestor with a name. Objects without that
        // property yield an empty string and are passed over. The name found is the filter
        // property the row stores to.
        while (row && row->property("name").toString().isEmpty())
            row = row->parent();
        QVERIFY(row);
        const QByteArray property = row->property("name").toString().toUtf8();
        // Emits the picker's signal itself, so nothing is grabbed from the screen. Red 10, green
        // 200 and blue 30 are 0a, c8 and 1e in hexadecimal, giving #0ac81e.
        QVERIFY(QMetaObject::invokeMethod(picker, "colorPicked", Q_ARG(QColor, QColor(10, 200, 30))));
        QCOMPARE(QColor(QString::fromUtf8(engineFilter.get(property.constData()))).name(), QString("#0ac81e"));
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }

    // The grading panel's wheels set the lift, gamma and gain of each colour and follow them.
    void gradingWheelsSetAndFollowTheirRows()
    {
        Mlt::Producer clip(Controller::singleton().profile(), "color", "red");
        Mlt::Filter engineFilter(Controller::singleton().profile(), "lift_gamma_gain");
        clip.attach(engineFilter);
        QmlMetadata meta;
        meta.set_mlt_service("lift_gamma_gain");
        QmlFilter filter(engineFilter, &meta);
        filter.setIsNew(true);
        const QUrl url = QUrl::fromLocalFile(QmlUtilities::qmlDir().filePath("filters/colorgrading/ui_color_grading.qml"));
        auto panel = load(filter, QByteArray(), url);
        QVERIFY(panel);
        QMap<QString, QObject*> wheels;
        for (const char* name : {"liftWheel", "gammaWheel", "gainWheel"}) {
            QObject* row = child(panel.get(), name);
            QVERIFY2(row, name);
            // The wheels share one object name, so each is looked up inside its own row.
            QObject* wheel = child(row, "colorWheel");
            QVERIFY(wheel && QByteArray(wheel->metaObject()->className()).startsWith("ColorWheelItem"));
            wheels[name] = wheel;
        }
        // Neutral gamma shows as middle grey.
        QCOMPARE(qRound(wheels["gammaWheel"]->property("redF").toDouble() * 100), 50);

        // Lift takes the wheel's channels unchanged: red 0.4 becomes lift_r 0.4. Colour channels
        // have limited precision, so rounded hundredths are compared.
        wheels["liftWheel"]->setProperty("color", QColor::fromRgbF(0.4, 0.2, 0.0));
        QCOMPARE(qRound(engineFilter.get_double("lift_r") * 100), 40);
        QCOMPARE(qRound(engineFilter.get_double("lift_g") * 100), 20);
        QCOMPARE(qRound(engineFilter.get_double("lift_b") * 100), 0);
        // Gain is twice the channel, which puts the neutral 1.0 at the middle of the wheel: 1.0,
        // 0.5 and 0.25 become 2.0, 1.0 and 0.5.
        wheels["gainWheel"]->setProperty("color", QColor::fromRgbF(1.0, 0.5, 0.25));
        QCOMPARE(qRound(engineFilter.get_double("gain_r") * 100), 200);
        QCOMPARE(qRound(engineFilter.get_double("gain_g") * 100), 100);
        QCOMPARE(qRound(engineFilter.get_double("gain_b") * 100), 50);

        // A preset or key that changes the rows moves the wheel.
        engineFilter.set("gamma_b", 0.4);
        // The value was set on the engine filter directly, so the panel is told to read its rows
        // again. Gamma 0.4 shows as half of that, 0.2, in the blue channel.
        QVERIFY(QMetaObject::invokeMethod(panel.get(), "reloadRows"));
        QCOMPARE(qRound(wheels["gammaWheel"]->property("blueF").toDouble() * 100), 20);
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }

    // Runs the real analysis job on a generated one-second tone. The status text must follow the
    // job, and the measured loudness must end up in the filter's "results" property.
    void analyzeButtonRunsTheLoudnessPass()
    {
        const QString sine = TestSupport::makeAudio(m_dir.filePath("tone.wav"), 1.0);
        Mlt::Producer clip(Controller::singleton().profile(), sine.toUtf8().constData());
        Mlt::Filter engineFilter(Controller::singleton().profile(), "loudness");
        clip.attach(engineFilter);
        QmlMetadata meta;
        meta.setObjectName("loudness");
        meta.set_mlt_service("loudness");
        QmlFilter filter(engineFilter, &meta);
        const QUrl url = QUrl::fromLocalFile(QmlUtilities::qmlDir().filePath("filters/normalize/ui_two_pass.qml"));
        auto panel = load(filter, QByteArray(), url);
        QVERIFY(panel);
        QObject* status = child(panel.get(), "analyzeStatus");
        QCOMPARE(status->property("text").toString(), QString("Not analysed yet"));
        click(child(panel.get(), "analyzeButton"));
        // The click only queues the job; the result is there once the queue has finished.
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QVERIFY(TestSupport::waitForJobs());
        QCOMPARE(status->property("text").toString(), QString("Analysed"));
        QVERIFY(QString(engineFilter.get("results")).contains("L:"));
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }
};

QTEST_MAIN(TestFilterPanelRows)
#include "tst_filterpanelrows.moc"
