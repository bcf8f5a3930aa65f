/*
 * Swaps a good preset file for a hostile one and checks that loading it through the export dock, a
 * filter or a service panel is refused. The three tests share one pattern: write a valid preset,
 * let the interface or filter know it, call makeHostile(), start the spies, then choose the
 * preset. verifyRefused() checks the status message, and the filter and panel tests also check
 * that nothing was applied. All rows of a test reuse one path, so each removes what it put there.
 */
#include "docks/encodedock.h"
#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/servicepresetwidget.h"
#include "windowrequests.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <Mlt.h>
#include <memory>
#include <sys/stat.h>

namespace {
// Item role under which findKey() looks for a preset's key; it has to match the role the export
// tree's model uses.
const int kPresetRole = Qt::UserRole + 1;

// Searches depth first through column 0, testing a row before its children, and returns the first
// match. An invalid index means the key is nowhere below parent.
QModelIndex findKey(QAbstractItemModel* model, const QString& key, const QModelIndex& parent = {})
{
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex row = model->index(i, 0, parent);
        if (row.data(kPresetRole).toString() == key)
            return row;
        const QModelIndex inner = findKey(model, key, row);
        if (inner.isValid())
            return inner;
    }
    return {};
}
}

// Preset files that are not what they seem: a pipe nobody writes, an endless
// device, a file far larger than any preset. Each is refused with a message
// instead of blocking or stalling the window. The files are put in place after
// the lists are shown, as another program could.
class TestHostilePresets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    // Replaces the preset file at path with the kind of file the row names.
    void makeHostile(const QString& path, const QString& kind)
    {
        // The name has to be free first, since mkfifo() and link() both fail on an existing path.
        QFile::remove(path);
        if (kind == "pipe") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "link to a pipe") {
            // The real pipe sits beside the preset folders under a random name, because several
            // rows create one in the same m_root and mkfifo() would fail on a repeated name.
            const QString pipe = m_root.filePath("pipe-" + QString::number(QRandomGenerator::global()->generate()));
            QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
            QVERIFY(QFile::link(pipe, path));
        } else if (kind == "link to /dev/zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            // 2 * 1024 * 1024 is 2097152 bytes, filled as 524288 four-byte numbers. The fixed seed
            // gives the same bytes on every run.
            QByteArray noise(2 * 1024 * 1024, '\0');
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            TestSupport::writeFile(path, noise);
        }
    }

    // Each string is both the row's name and the value makeHostile() compares. The noise row
    // matches none of its named cases and lands in the final else, as a misspelt kind would.
    static void hostileKinds()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"pipe", "link to a pipe", "link to /dev/zero", "folder", "2 MiB of noise"})
            QTest::newRow(kind) << kind;
    }

    // Exactly one message is allowed, so a refusal reported twice fails as well as a silent one.
    static void verifyRefused(QSignalSpy& messages)
    {
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.at(0).at(0).toString().contains("was not read"),
                 qPrintable(messages.at(0).at(0).toString()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Points the application data at the temporary folder, so the presets written below stay
        // out of the real settings.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        Mlt::Controller::useHeadless();
        Mlt::Controller::singleton();
    }

    void exportPreset_data() { hostileKinds(); }
    void exportPreset()
    {
        QFETCH(QString, kind);
        const QString folder = QDir(KadrionSettings::singleton().appDataLocation()).filePath("presets/encode");
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath("Hostile)Preset");
        // The file must be an ordinary preset when the dock is built, so that the tree lists it
        // and findKey() has a row to find.
        TestSupport::writeFile(path, "crf=30\n");
        EncodeDock dock;
        auto tree = dock.findChild<QTreeView*>("presetsTree");
        const QModelIndex row = findKey(tree->model(), "Hostile)Preset");
        QVERIFY(row.isValid());
        makeHostile(path, kind);
        // Started after the dock is built and the file swapped, so the count covers only what
        // selecting the row causes.
        QSignalSpy messages(&WindowRequests::singleton(), &WindowRequests::statusMessage);
        tree->setCurrentIndex(row);
        verifyRefused(messages);
        // A folder needs a recursive removal. For the link kinds remove() deletes the link and not
        // its target, so /dev/zero is untouched.
        QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    }

    void filterPreset_data() { hostileKinds(); }
    void filterPreset()
    {
        QFETCH(QString, kind);
        QmlMetadata meta;
        meta.setObjectName("hostileBrightness");
        meta.set_mlt_service("brightness");
        Mlt::Producer clip(Mlt::Controller::singleton().profile(), "color", "white");
        Mlt::Filter engineFilter(Mlt::Controller::singleton().profile(), "brightness");
        clip.attach(engineFilter);
        // The preset is saved with level 0.5, and the same value must still be there after the
        // refused load.
        engineFilter.set("level", "0.5");
        QmlFilter filter(engineFilter, &meta);
        QCOMPARE(filter.savePreset({"level"}, "Hostile"), 1);
        const QString path = QDir(KadrionSettings::singleton().appDataLocation()).filePath("presets/hostileBrightness/Hostile");
        // Confirms that savePreset() wrote to this very path; otherwise makeHostile() would place
        // its file where nothing reads it.
        QVERIFY(QFileInfo(path).isFile());
        makeHostile(path, kind);
        QSignalSpy messages(&WindowRequests::singleton(), &WindowRequests::statusMessage);
        // changed has overloads, so the one without arguments is picked explicitly.
        QSignalSpy changed(&filter, QOverload<>::of(&QmlFilter::changed));
        filter.preset("Hostile");
        verifyRefused(messages);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(engineFilter.get_double("level"), 0.5);
        QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    }

    void panelPreset_data() { hostileKinds(); }
    void panelPreset()
    {
        QFETCH(QString, kind);
        QWidget panel;
        // The panel's object name matches the folder name under presets, which is where the bar is
        // expected to find the file.
        panel.setObjectName("hostilePanel");
        const QString folder = QDir(KadrionSettings::singleton().appDataLocation()).filePath("presets/hostilePanel");
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath("Hostile");
        TestSupport::writeFile(path, "---\nresource: red\n");
        // The panel owns the bar and deletes it when the test ends.
        auto bar = new ServicePresetWidget(&panel);
        bar->loadPresets();
        auto combo = bar->findChild<QComboBox*>("presetCombo");
        const int index = combo->findText("Hostile");
        QVERIFY(index >= 0);
        makeHostile(path, kind);
        QSignalSpy messages(&WindowRequests::singleton(), &WindowRequests::statusMessage);
        QSignalSpy selected(bar, &ServicePresetWidget::selected);
        // Stands in for a user picking the entry, since setting the index from code does not emit
        // activated.
        emit combo->activated(index);
        verifyRefused(messages);
        // A refused preset must not reach the panel through selected.
        QCOMPARE(selected.count(), 0);
        QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    }
};

QTEST_MAIN(TestHostilePresets)
#include "tst_hostilepresets.moc"
