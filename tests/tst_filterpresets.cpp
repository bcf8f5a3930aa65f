/*
 * Saves, lists, applies and deletes presets through QmlFilter, with no panel involved, and checks
 * both the files on disk and the values on real MLT filters. newFilter() attaches a filter to a
 * shared clip, a QmlFilter wraps it together with metadata, and the metadata decides which folder
 * below "presets" is used. Several tests write preset files by hand to fix the formats and names
 * that must be accepted. init() deletes the data folder before each test, so no preset carries
 * over.
 */
#include <QtTest>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;
using TestSupport::readFile;
using TestSupport::writeFile;

// Filter presets on real engine filters: files in the application data folder,
// listed, applied and deleted by name.
class TestFilterPresets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_appData;
    // One clip serves the whole class. initTestCase() must have created it before newFilter() is
    // called.
    std::unique_ptr<Mlt::Producer> m_clip;
    QmlMetadata m_meta;

    // Where QmlFilter keeps presets for m_meta: the last part is the metadata's object name, not
    // its service "brightness".
    QString folder() const { return m_appData + "/presets/myBrightness"; }

    // The caller owns the returned wrapper and must keep it while a QmlFilter uses it.
    std::unique_ptr<Mlt::Filter> newFilter(const char* service = "brightness")
    {
        std::unique_ptr<Mlt::Filter> filter(new Mlt::Filter(Controller::singleton().profile(), service));
        m_clip->attach(*filter);
        return filter;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_appData = m_root.filePath("app");
        KadrionSettings::setAppDataForSession(m_appData);
        Controller::useHeadless();
        m_clip.reset(new Mlt::Producer(Controller::singleton().profile(), "color", "white"));
        m_meta.setObjectName("myBrightness");
        m_meta.set_mlt_service("brightness");
    }

    // Removes the folder itself, not just its files, so a test begins without a presets folder
    // unless it makes one.
    void init() { QDir(m_appData).removeRecursively(); }

    void savedPresetIsListedAppliedAndDeletedByItsName()
    {
        auto engineFilter = newFilter();
        engineFilter->set("level", "0.25");
        engineFilter->set("alpha", "0.75");
        QmlFilter filter(*engineFilter, &m_meta);
        QSignalSpy listed(&filter, &QmlFilter::presetsChanged);
        // The result is the preset's index in the list, 1 here because an empty entry comes first.
        // "absent" was never set on the filter, so it is left out of the file without failing the
        // save.
        QCOMPARE(filter.savePreset({"level", "alpha", "absent"}, "My Preset"), 1);
        QCOMPARE(filter.presets(), QStringList({QString(), "My Preset"}));
        QVERIFY(listed.count() >= 1);

        // The file name is the percent-encoded preset name, so the space becomes %20, while the
        // list shows the name as typed.
        const QByteArray text = readFile(folder() + "/My%20Preset");
        QVERIFY2(text.startsWith("---"), text.constData());
        QVERIFY(text.contains("level"));
        QVERIFY(!text.contains("absent"));

        // A later run finds it on disk and applies it to another filter.
        auto other = newFilter();
        QmlFilter later(*other, &m_meta);
        later.loadPresets();
        QCOMPARE(later.presets(), QStringList({QString(), "My Preset"}));
        // changed has several overloads; this picks the one without arguments. It must come once
        // for the whole preset, not once for each of its two properties.
        QSignalSpy changed(&later, QOverload<>::of(&QmlFilter::changed));
        later.preset("My Preset");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(other->get_double("level"), 0.25);
        QCOMPARE(other->get_double("alpha"), 0.75);

        later.deletePreset("My Preset");
        QVERIFY(!QFile::exists(folder() + "/My%20Preset"));
        QCOMPARE(later.presets(), QStringList({QString()}));
    }

    void commaDecimalsBecomePointsExceptTheDynamicTextArgument()
    {
        writeFile(folder() + "/Commas", "---\nlevel: 0,5\n...\n");
        auto brightness = newFilter();
        QmlFilter filter(*brightness, &m_meta);
        filter.preset("Commas");
        // Compared as text, since a number read back could depend on how the locale treats the
        // comma.
        QCOMPARE(QString(brightness->get("level")), QString("0.5"));

        // Without an object name the presets folder takes the name of the service, here
        // "dynamictext".
        QmlMetadata textMeta;
        textMeta.set_mlt_service("dynamictext");
        writeFile(m_appData + "/presets/dynamictext/Label", "---\nargument: 1,5 m\nsize: 0,5\n...\n");
        auto text = newFilter("dynamictext");
        QmlFilter textFilter(*text, &textMeta);
        textFilter.preset("Label");
        // The argument is the text to be shown, so its comma belongs to the user. The size in the
        // same file is a number and does become 0.5.
        QCOMPARE(QString(text->get("argument")), QString("1,5 m"));
        QCOMPARE(QString(text->get("size")), QString("0.5"));
    }

    // These files hold name=value lines without the leading "---", and their names are not
    // encoded: the space stands in the file name as it is.
    void olderFilesUnderPlainNamesAreListedAndApplied()
    {
        writeFile(folder() + "/Old Style", "level=0.125\n");
        auto engineFilter = newFilter();
        QmlFilter filter(*engineFilter, &m_meta);
        filter.loadPresets();
        QCOMPARE(filter.presets(), QStringList({QString(), "Old Style"}));
        filter.preset("Old Style");
        QCOMPARE(engineFilter->get_double("level"), 0.125);
    }

    void emptyNameSavesTheDefaults()
    {
        auto engineFilter = newFilter();
        QmlFilter filter(*engineFilter, &m_meta);
        // A save without a name returns 0, although "(defaults)" stands at index 1 in the list.
        QCOMPARE(filter.savePreset({"level"}), 0);
        QCOMPARE(filter.presets(), QStringList({QString(), "(defaults)"}));
        QVERIFY(QFile::exists(folder() + "/(defaults)"));
    }

    void missingFolderOrNameStillAnnouncesTheList()
    {
        auto engineFilter = newFilter();
        QmlFilter filter(*engineFilter, &m_meta);
        QSignalSpy listed(&filter, &QmlFilter::presetsChanged);
        filter.loadPresets();
        // With no folder to read, the list lacks even the empty first entry.
        QCOMPARE(filter.presets(), QStringList());
        filter.deletePreset("Nothing");
        // One signal from loading and one from deleting, though neither found anything.
        QCOMPARE(listed.count(), 2);
        QSignalSpy changed(&filter, QOverload<>::of(&QmlFilter::changed));
        filter.preset("Nothing");
        QCOMPARE(changed.count(), 0);
    }

    void namesThatLeaveThePresetsFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../outside";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("separator") << "sub/outside";
        QTest::newRow("backslash") << "..\\outside";
        // Uses m_appData, which initTestCase() has set by the time this table is built.
        QTest::newRow("absolute") << (m_appData + "/presets/outside");
    }

    void namesThatLeaveThePresetsFolderAreRefused()
    {
        QFETCH(QString, name);
        // "../outside", seen from the preset folder, is exactly this file. Its contents reveal an
        // overwrite, its level 0.5 would show on the filter if it were applied, and its absence
        // would show a delete.
        const QString outside = m_appData + "/presets/outside";
        writeFile(outside, "level=0.5\n");
        writeFile(folder() + "/Kept", "level=0.5\n");
        auto engineFilter = newFilter();
        // Differs from the 0.5 in both files, so an applied preset cannot go unnoticed.
        engineFilter->set("level", "0.9");
        QmlFilter filter(*engineFilter, &m_meta);

        QCOMPARE(filter.savePreset({"level"}, name), -1);
        QCOMPARE(readFile(outside), QByteArray("level=0.5\n"));
        filter.preset(name);
        QCOMPARE(engineFilter->get_double("level"), 0.9);
        filter.deletePreset(name);
        QVERIFY(QFile::exists(outside));
        // Names such as ".." must not cost the folder its own presets either.
        QVERIFY(QFile::exists(folder() + "/Kept"));
    }

    void failedSaveSaysSoAndReturnsFailure()
    {
        // An older file of that name is listed while the new file cannot be written.
        writeFile(folder() + "/My Preset", "level=0.5\n");
        // A folder in the place of the encoded file name makes the write fail. The older file
        // keeps "My Preset" in the list, so being listed does not prove that the save worked; the
        // result must still be -1.
        QVERIFY(QDir().mkpath(folder() + "/My%20Preset"));
        auto engineFilter = newFilter();
        QmlFilter filter(*engineFilter, &m_meta);
        QSignalSpy failed(&filter, &QmlFilter::presetSaveFailed);
        TestSupport::LogRecorder log;
        QCOMPARE(filter.savePreset({"level"}, "My Preset"), -1);
        QCOMPARE(failed.count(), 1);
        QVERIFY(log.contains("Failed to save preset: "));
    }
};

QTEST_MAIN(TestFilterPresets)
#include "tst_filterpresets.moc"
