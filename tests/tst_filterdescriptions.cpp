/*
 * Loads the shipped QML descriptions once into a controller that all the tests share, then opens
 * panel after panel on a real filter or link. Before a panel opens, its source is searched by
 * regular expressions for property names, and each has to match a parameter in the engine's
 * metadata. A warning recorder, cleared before each test, makes any warning from a panel a
 * failure. The data functions number their rows from the catalogue, so initTestCase() has to fill
 * it first, and no test may change it.
 */
#include <QtTest>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>

#include <memory>

#include <Mlt.h>

#include "analysisfiles.h"
#include "controllers/filtercontroller.h"
#include "mltcontroller.h"
#include "models/metadatamodel.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;

namespace {

// Adds the entry's own identifier, then goes down into its children, so parameters come out in the
// order they are described, at whatever depth.
void collectIdentifiers(Mlt::Properties& entry, QStringList& names)
{
    if (entry.get("identifier"))
        names << QString::fromUtf8(entry.get("identifier"));
    // Some of the engine's descriptions nest a parameter inside the one before it.
    for (int i = 0; i < entry.count(); ++i) {
        // A nested list is stored as data with no text form, so get() returns null for it.
        // Ordinary values have a text and are passed over.
        if (entry.get_data(entry.get_name(i)) && !entry.get(i)) {
            Mlt::Properties nested(mlt_properties(entry.get_data(entry.get_name(i))));
            if (nested.is_valid())
                collectIdentifiers(nested, names);
        }
    }
}

// The engine's parameter names of a service; "prefix.*" entries stand for a family.
QStringList parameterNames(mlt_service_type type, const QString& service)
{
    std::unique_ptr<Mlt::Properties> metadata(
        Controller::singleton().repository()->metadata(type, service.toUtf8().constData()));
    QStringList names;
    // A service the engine does not describe gives an empty list, so the first property checked
    // against it fails with its name in the message.
    if (!metadata || !metadata->is_valid())
        return names;
    Mlt::Properties parameters(mlt_properties(metadata->get_data("parameters")));
    // Without a "parameters" entry the wrapper is invalid, and the condition ends the loop before
    // count() is asked.
    for (int i = 0; parameters.is_valid() && i < parameters.count(); ++i) {
        Mlt::Properties parameter(mlt_properties(parameters.get_data(parameters.get_name(i))));
        if (parameter.is_valid())
            collectIdentifiers(parameter, names);
    }
    return names;
}

bool offers(const QStringList& names, const QString& property)
{
    for (const QString& name : names) {
        // Only the star is cut off and the dot stays: "av.*" becomes "av.", which accepts
        // "av.file" but not "avfile".
        if (name == property || (name.endsWith(".*") && property.startsWith(name.chopped(1))))
            return true;
    }
    return false;
}

QStringList defaultNames(const QString& text)
{
    QStringList names;
    // The dot does not match a line break, so the whole defaults object has to stand on one line.
    // If nothing matches, the captured text is empty and no names come out.
    static const QRegularExpression defaults(R"re(defaults:\s*\(\{(.*)\}\))re");
    // A quoted word counts only when a colon follows: {"a": 1, "b": "x"} gives a and b but not x.
    static const QRegularExpression key(R"re("([^"]+)"\s*:)re");
    auto it = key.globalMatch(defaults.match(text).captured(1));
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

// Engine properties a panel names: rows, fades and defaults.
QStringList namedProperties(const QString& text)
{
    QStringList names;
    // The \b keeps out longer words that end in "name", such as filename. A name may be found
    // twice, here and among the defaults, which only means it is checked twice.
    static const QRegularExpression row(R"re((?:\bname|property):\s*"([^"]+)")re");
    auto it = row.globalMatch(text);
    while (it.hasNext())
        names << it.next().captured(1);
    return names + defaultNames(text);
}

} // namespace

// Every filter description shipped with the program, read as the program reads them
// and checked against the engine's own list of services and parameters.
class TestFilterDescriptions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A child of the test object, which deletes it; one catalogue serves the whole run.
    FilterController* m_controller = nullptr;
    // Created once the descriptions are loaded and dropped in cleanupTestCase(), so it hears the
    // tests and not the set-up.
    std::unique_ptr<TestSupport::WarningRecorder> m_warnings;

    MetadataModel* catalogue() { return m_controller->metadataModel(); }

    // Finds the files without the controller's help, one folder level below "filters", so the
    // catalogue can be compared with what is really on disk. A folder may hold several
    // descriptions.
    static QStringList shippedFiles()
    {
        QStringList files;
        QDir filters = QmlUtilities::qmlDir();
        filters.cd("filters");
        for (const QString& folder : filters.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir dir(filters.filePath(folder));
            for (const QString& file : dir.entryList({"meta*.qml"}, QDir::Files))
                files << dir.filePath(file);
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Analysis results go to the session's folder, never the working one.
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
        m_controller = new FilterController(this);
        // The controller reads the shipped descriptions on the first pass of the event loop.
        QCoreApplication::processEvents();
        m_warnings.reset(new TestSupport::WarningRecorder);
    }

    void cleanupTestCase()
    {
        m_warnings.reset();
    }

    void init()
    {
        m_warnings->clear();
    }

    void everyShippedDescriptionIsInTheCatalogue()
    {
        const QStringList files = shippedFiles();
        QVERIFY(files.count() >= 30);
        // An exact match catches both a description that failed to load and one that was entered
        // twice. The limits around it are minimums, leaving room for new filters.
        QCOMPARE(catalogue()->rowCount(), files.count());
        int audio = 0;
        for (int row = 0; row < catalogue()->rowCount(); ++row)
            audio += catalogue()->get(row)->isAudio() ? 1 : 0;
        QVERIFY(audio >= 10);
        QVERIFY(catalogue()->rowCount() - audio >= 20);
        QVERIFY(m_warnings->warnings().isEmpty());
    }

    // A fresh catalogue opens on its favourites: the filters most people reach for first,
    // for pictures and for sound.
    void freshCatalogueShowsFavouritesOfBothKinds()
    {
        // This relies on no other test here calling setFilter() on the shared catalogue.
        QCOMPARE(catalogue()->filter(), MetadataModel::FavoritesFilter);
        QStringList video;
        QStringList audio;
        for (int row = 0; row < catalogue()->rowCount(); ++row) {
            // The conditional picks the list and the name is then streamed into it.
            if (catalogue()->isVisible(row))
                (catalogue()->get(row)->isAudio() ? audio : video) << catalogue()->get(row)->name();
        }
        QVERIFY2(video.count() >= 6 && audio.count() >= 2, qPrintable((video + audio).join(", ")));
        QVERIFY(video.count() + audio.count() <= 16);
        for (const char* name : {"Brightness", "Size and Position", "Text: Simple", "Gain / Volume"})
            QVERIFY2((video + audio).contains(name), name);
    }

    void namedDescriptionsAreShipped_data()
    {
        QTest::addColumn<QString>("id");
        for (const char* id : {"affineSizePosition", "avfilter.lut3d", "avfilter.hflip", "cropRectangle",
                               "fadeInVolume", "fadeOutVolume", "fadeInBrightness", "fadeOutBrightness",
                               "fadeInMovit", "fadeOutMovit", "loudness", "vidstab", "timeremap", "dynamictext"})
            QTest::newRow(id) << id;
    }

    void namedDescriptionsAreShipped()
    {
        QFETCH(QString, id);
        QmlMetadata* found = nullptr;
        for (int row = 0; row < catalogue()->rowCount(); ++row) {
            // Visibility is not asked, so an entry counts even if the catalogue would not show it
            // at the moment.
            if (catalogue()->get(row)->uniqueId() == id)
                found = catalogue()->get(row);
        }
        QVERIFY2(found, qPrintable(id));
        QVERIFY(!found->qmlFilePath().isEmpty());
    }

    void panelsLoadWithoutWarnings_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < catalogue()->rowCount(); ++row)
            QTest::newRow(qPrintable(catalogue()->get(row)->uniqueId())) << row;
    }

    // Each panel opens on a new filter of its service, writes its defaults and leaves
    // a filter that the engine still renders; every property it names is the engine's.
    void panelsLoadWithoutWarnings()
    {
        QFETCH(int, row);
        QmlMetadata* meta = catalogue()->get(row);
        // The engine keeps the metadata of links and filters apart, so the type has to be right or
        // the lookup finds nothing.
        const bool isLink = meta->type() == QmlMetadata::Link;
        const mlt_service_type type = isLink ? mlt_service_link_type : mlt_service_filter_type;
        const QStringList offered = parameterNames(type, meta->mlt_service());
        QString text = QString::fromUtf8(TestSupport::readFile(meta->qmlFilePath().toLocalFile()));
        for (const QString& property : namedProperties(text))
            QVERIFY2(offers(offered, property), qPrintable(meta->mlt_service() + ": " + property));
        for (QmlKeyframesParameter* parameter : meta->keyframes()->parameterList())
            QVERIFY2(offers(offered, parameter->property()), qPrintable(parameter->property()));

        Mlt::Profile& profile = Controller::singleton().profile();
        // A chain takes both links and filters, so one kind of clip serves all descriptions.
        Mlt::Chain clip(profile, "color", "red");
        clip.set("length", 100);
        clip.set_in_and_out(0, 99);
        std::unique_ptr<Mlt::Service> service;
        const QByteArray name = meta->mlt_service().toUtf8();
        if (isLink) {
            auto link = new Mlt::Link(name.constData());
            clip.attach(*link);
            // This owns only the wrapper; attaching gave the clip its own reference to the
            // engine's object.
            service.reset(link);
        } else {
            auto filter = new Mlt::Filter(profile, name.constData());
            // As the filter list does for a filter it adds.
            AnalysisFiles::assignOutput(*filter);
            // Chain has its own attach() for links, which hides the one for filters, so the base
            // class is named.
            clip.Service::attach(*filter);
            service.reset(filter);
        }
        // Only a filter that needs the GPU may be missing; any other that cannot be made fails on
        // the next check.
        if (!service->is_valid() && meta->needsGPU())
            QSKIP("GPU filters are made only with an OpenGL context");
        QVERIFY(service->is_valid());

        QmlFilter filter(*service, meta);
        // Set before the panel is created, because a panel writes its defaults only for a new
        // filter.
        filter.setIsNew(true);
        // Frames 0 to 99, both included, are 100.
        QCOMPARE(filter.duration(), 100);
        QQmlEngine* engine = QmlUtilities::sharedEngine();
        // The engine is shared, so "filter" goes into a context of this test's own and does not
        // leak into the next panel.
        QQmlContext context(engine->rootContext());
        QmlUtilities::setCommonProperties(&context);
        context.setContextProperty("filter", &filter);
        QQmlComponent component(engine, meta->qmlFilePath());
        // Locals are destroyed in reverse order, so the panel goes before the context, the filter
        // and the service it is bound to.
        std::unique_ptr<QObject> panel(component.create(&context));
        QVERIFY2(panel, qPrintable(component.errorString()));
        // Lets work the panel put off until the event loop run now, so its warnings are counted
        // too.
        QCoreApplication::processEvents();
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join('\n')));
        // Having the name in the metadata is not enough: opening the panel must really have
        // written each default to the service.
        for (const QString& property : defaultNames(text))
            QVERIFY2(service->property_exists(property.toUtf8().constData()), qPrintable(property));

        std::unique_ptr<Mlt::Frame> frame(clip.get_frame());
        QVERIFY(frame && frame->is_valid());
        mlt_image_format format = mlt_image_rgba;
        int width = 160;
        int height = 90;
        // Asking for the image sends the frame through the filter with the settings the panel has
        // just written.
        QVERIFY(frame->get_image(format, width, height));

    }
};

QTEST_MAIN(TestFilterDescriptions)
#include "tst_filterdescriptions.moc"
