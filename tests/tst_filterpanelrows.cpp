#include <QtTest>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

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

QObject* child(QObject* root, const char* name)
{
    return root->findChild<QObject*>(QString::fromLatin1(name));
}

void click(QObject* button)
{
    QVERIFY(button);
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
    QmlMetadata m_meta;
    std::unique_ptr<TestSupport::WarningRecorder> m_warnings;

    std::unique_ptr<QObject> load(QmlFilter& filter, const QByteArray& text, const QUrl& url = QUrl())
    {
        QQmlEngine* engine = QmlUtilities::sharedEngine();
        auto context = new QQmlContext(engine->rootContext());
        QmlUtilities::setCommonProperties(context);
        context->setContextProperty("filter", &filter);
        QQmlComponent component(engine);
        if (url.isEmpty())
            component.setData(text, QUrl());
        else
            component.loadUrl(url);
        std::unique_ptr<QObject> panel(component.create(context));
        if (panel)
            context->setParent(panel.get());
        else
            qWarning() << component.errorString();
        QCoreApplication::processEvents();
        return panel;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("app"));
        Controller::useHeadless();
        MainWindow::singleton();
        QmlUtilities::registerCommonTypes();
        m_meta.setObjectName("panelBrightness");
        m_meta.set_mlt_service("brightness");
        m_warnings.reset(new TestSupport::WarningRecorder);
    }

    void cleanupTestCase() { m_warnings.reset(); }

    void init() { m_warnings->clear(); }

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
        QCOMPARE(row->property("parameters").toStringList(), QStringList({"alpha", "level"}));

        QObject* combo = child(panel.get(), "presetCombo");
        combo->setProperty("editText", "Dim");
        click(child(panel.get(), "savePresetButton"));
        QCOMPARE(filter.presets(), QStringList({QString(), "Dim"}));
        QCOMPARE(combo->property("currentIndex").toInt(), 1);

        engineFilter.set("level", 0.9);
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 1)));
        QCOMPARE(engineFilter.get_double("level"), 0.3);
        QObject* slider = nullptr;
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

    void failedSaveIsShownInThePanel()
    {
        Mlt::Producer clip(Controller::singleton().profile(), "color", "red");
        Mlt::Filter engineFilter(Controller::singleton().profile(), "brightness");
        clip.attach(engineFilter);
        QmlFilter filter(engineFilter, &m_meta);
        QVERIFY(QDir().mkpath(m_dir.filePath("app/presets/panelBrightness/Blocked")));
        auto panel = load(filter, "import QtQuick 2.12\nimport Kadrion.Controls 1.0\n"
                                  "FilterPanel { SliderRow { name: 'level' } }");
        QVERIFY(panel);
        child(panel.get(), "presetCombo")->setProperty("editText", "Blocked");
        click(child(panel.get(), "savePresetButton"));
        QObject* message = child(panel.get(), "presetMessage");
        QVERIFY(message->property("text").toString().startsWith("The preset was not saved"));
        QVERIFY(message->property("visible").toBool());
    }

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
        QCOMPARE(JobQueue::singleton().rowCount(), 1);
        QVERIFY(TestSupport::waitForJobs());
        QCOMPARE(status->property("text").toString(), QString("Analysed"));
        QVERIFY(QString(engineFilter.get("results")).contains("L:"));
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
    }
};

QTEST_MAIN(TestFilterPanelRows)
#include "tst_filterpanelrows.moc"
