/*
 * Checks a preset bar against real files in a temporary data folder: what it writes, lists, reads
 * back and deletes. Host builds a named panel with a bar inside, and Received takes ownership of
 * the properties the bar sends when an entry is chosen. Files are seeded and inspected directly on
 * disk, so the bar's own list is not the sole evidence. init() empties the data folder before each
 * test function or data row, so none relies on files left by another. Answers to modal dialogs are
 * queued before the call that opens them, because that call blocks.
 */
#include <QtTest>
#include "testsupport.h"
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "settings.h"
#include "widgets/servicepresetwidget.h"

#include <memory>

namespace {

// Serves as the panel's object name and as the folder below presets where its files are expected.
const char* kPanel = "TestPanel";

// Keeps the order and the blank entries, so comparisons also check sorting and the place of the
// separator.
QStringList itemsOf(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Answers the next modal dialog of type T with the given action, from the event loop.
// A panel with a bar, as panels build it: the bar named "preset" inside it.
struct Host {
    // Owns the bar as its Qt parent, so bar and combo are plain pointers that die with the panel.
    QWidget panel;
    ServicePresetWidget* bar;
    QComboBox* combo;
    Host(const char* name = kPanel)
    {
        // Must come before the bar is built: the bar takes its folder name from the panel at
        // construction and keeps it.
        panel.setObjectName(name);
        bar = new ServicePresetWidget(&panel);
        bar->setObjectName("preset");
        combo = bar->findChild<QComboBox*>("presetCombo");
    }
};

// What the bar hands out, taken over from the signal.
struct Received {
    std::unique_ptr<Mlt::Properties> properties;
    int count = 0;
    // The signal passes an untyped pointer to a heap object that the receiver must free; reset()
    // frees the one received before. The count tells an empty set apart from no signal at all.
    void take(void* p)
    {
        properties.reset(static_cast<Mlt::Properties*>(p));
        ++count;
    }
};

} // namespace

// The preset bar against a real data folder: the files it writes, lists, reads and deletes.
class TestServicePresetWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Lies one level below "data", so init() can remove the app folder together with anything
    // written beside it.
    QString m_appData;

    QString presets() const { return m_appData + "/presets"; }
    // Built without asking the bar, so a change in the bar's folder layout makes the tests fail.
    QString own(const QString& name) const { return presets() + '/' + kPanel + '/' + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_appData = m_root.filePath("data/app");
        KadrionSettings::setAppDataForSession(m_appData);
        Mlt::Controller::useHeadless();
    }

    // Leaves no app folder behind, which savesExactYamlCreatingFolders() requires at its start.
    // The temporary root itself stays.
    void init() { QDir(m_root.filePath("data")).removeRecursively(); }

    void formAndNames()
    {
        Host host;
        QCOMPARE(host.bar->objectName(), QString("preset"));
        QCOMPARE(host.bar->widgetName(), QString(kPanel));
        QVERIFY(host.combo);
        QCOMPARE(host.bar->findChild<QPushButton*>("savePresetButton")->text(), QString("Save"));
        QCOMPARE(host.bar->findChild<QPushButton*>("deletePresetButton")->text(), QString("Delete"));
        // Renaming the panel later does not move its folder.
        host.panel.setObjectName("Other");
        QCOMPARE(host.bar->widgetName(), QString(kPanel));
        // Without a panel to rename it, the bar carries its class name; Host replaces that with
        // "preset".
        ServicePresetWidget unnamed;
        QCOMPARE(unnamed.objectName(), QString("ServicePresetWidget"));
    }

    void savesExactYamlCreatingFolders()
    {
        Host host;
        Mlt::Properties p;
        p.set("resource", "#FF000000");
        p.set("drop", 0);
        // Nothing exists yet, so the save that follows has to create the whole chain of folders.
        QVERIFY(!QDir(m_appData).exists());
        QVERIFY(host.bar->savePreset(p, "red one"));
        // Exact bytes pin the format: properties stay in the order they were set, and the colour
        // is quoted because a bare # there would start a YAML comment.
        QCOMPARE(TestSupport::readFile(own("red one")), QByteArray("---\nresource: \"#FF000000\"\ndrop: 0\n...\n"));
        // Saving under a given name leaves the list as it was.
        QCOMPARE(host.combo->count(), 0);
        // The same name again replaces the file.
        Mlt::Properties q;
        q.set("resource", "#00000000");
        QVERIFY(host.bar->savePreset(q, "red one"));
        // The former "drop" line is gone, so the file is replaced and not merged.
        QCOMPARE(TestSupport::readFile(own("red one")), QByteArray("---\nresource: \"#00000000\"\n...\n"));
    }

    void listsSharedThenOwnSorted()
    {
        Host host;
        TestSupport::writeFile(presets() + "/shared", "a=1\n");
        // Belongs to another panel and must not appear in the list.
        TestSupport::writeFile(presets() + "/OtherPanel/foreign", "a=1\n");
        for (const char* name : {"beta", "Alpha", "(defaults)", "7up"})
            TestSupport::writeFile(own(name), "a=1\n");
        host.bar->loadPresets();
        // The shared name comes first, then one blank separator, then the panel's own names, with
        // the parenthesis before the digit and the digit before the letters.
        QCOMPARE(itemsOf(host.combo),
                 QStringList({"shared", "", "(defaults)", "7up", "Alpha", "beta"}));
        QCOMPARE(host.combo->itemData(1).toString(), QString(""));

        // No presets folder at all: an empty list.
        QDir(presets()).removeRecursively();
        host.bar->loadPresets();
        QCOMPARE(host.combo->count(), 0);
    }

    void choosingReadsTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // name=value pairs read back, sorted

        QTest::newRow("yaml") << QByteArray("---\nresource: \"#FF112233\"\nstyle: seconds+1\n...\n")
                              << "y" << "resource=#FF112233;style=seconds+1";
        // Without a leading "---" line the content is read as plain name=value lines.
        QTest::newRow("name=value lines") << QByteArray("direction=up\ndrop=0\n") << "old"
                                          << "direction=up;drop=0";
        // Starts with dashes but not with a line made of dashes alone, so it must not be taken for
        // YAML.
        QTest::newRow("dashes not alone") << QByteArray("--x=1\n") << "d" << "--x=1";
        // Choosing an empty file still sends a set, one with no properties.
        QTest::newRow("empty file") << QByteArray() << "e" << "";
    }

    void choosingReadsTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TestSupport::writeFile(own(name), content);
        Host host;
        Received got;
        connect(host.bar, &ServicePresetWidget::selected, [&](void* p) { got.take(p); });
        host.bar->loadPresets();
        const int index = host.combo->findText(name);
        // Index 0 is the blank separator, which is listed even when there are no shared presets.
        QVERIFY(index > 0);
        host.combo->setCurrentIndex(index);
        // The bar reacts to activated(), which changing the index from code does not emit.
        emit host.combo->activated(index);
        QCOMPARE(got.count, 1);
        QStringList pairs;
        for (int i = 0; i < got.properties->count(); ++i)
            pairs << QString("%1=%2").arg(got.properties->get_name(i), got.properties->get(i));
        pairs.sort();
        QCOMPARE(pairs.join(';'), expected);
    }

    void blankMissingAndSharedChoices()
    {
        TestSupport::writeFile(own("gone"), "a=1\n");
        TestSupport::writeFile(presets() + "/everyone", "---\nstyle: clock\n...\n");
        Host host;
        Received got;
        connect(host.bar, &ServicePresetWidget::selected, [&](void* p) { got.take(p); });
        host.bar->loadPresets();
        QCOMPARE(itemsOf(host.combo), QStringList({"everyone", "", "gone"}));

        emit host.combo->activated(1); // the blank separator
        // The separator sends an empty set instead of staying silent.
        QCOMPARE(got.count, 1);
        QCOMPARE(got.properties->count(), 0);

        // The list was filled earlier and still shows the name at index 2. Choosing it sends an
        // empty set, not an error.
        QFile::remove(own("gone"));
        emit host.combo->activated(2);
        QCOMPARE(got.count, 2);
        QCOMPARE(got.properties->count(), 0);

        // A shared file is read from where it lies.
        emit host.combo->activated(0);
        QCOMPARE(got.count, 3);
        QCOMPARE(QByteArray(got.properties->get("style")), QByteArray("clock"));

        // Without the panel's folder nothing is sent.
        QDir(presets() + '/' + kPanel).removeRecursively();
        emit host.combo->activated(2);
        // The same stale entry sent an empty set while the folder existed; now the count stays at
        // 3.
        QCOMPARE(got.count, 3);
    }

    void deleteAsksThenRemoves_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("itemsAfter");
        QTest::addColumn<QStringList>("filesAfter");

        QTest::newRow("yes") << "two" << int(QMessageBox::Yes) << QStringList({"", "one"})
                             << QStringList({"one"});
        QTest::newRow("no") << "two" << int(QMessageBox::No) << QStringList({"", "one", "two"})
                            << QStringList({"one", "two"});
        // The question is asked for the separator too. Yes then removes no file but takes the
        // blank entry out of the list.
        QTest::newRow("blank item") << "" << int(QMessageBox::Yes) << QStringList({"one", "two"})
                                    << QStringList({"one", "two"});
    }

    void deleteAsksThenRemoves()
    {
        QFETCH(QString, current);
        QFETCH(int, answer);
        QFETCH(QStringList, itemsAfter);
        QFETCH(QStringList, filesAfter);
        TestSupport::writeFile(own("one"), "a=1\n");
        TestSupport::writeFile(own("two"), "a=2\n");
        Host host;
        host.bar->loadPresets();
        host.combo->setCurrentIndex(host.combo->findText(current));
        QString question;
        // Queued before the click, because the click does not return until the box is closed. If
        // no box appeared, question would stay empty and the check below would fail.
        TestSupport::answerNext<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            QCOMPARE(box->windowTitle(), QString("Delete Preset"));
            box->button(QMessageBox::StandardButton(answer))->click();
        });
        QTest::mouseClick(host.bar->findChild<QPushButton*>("deletePresetButton"), Qt::LeftButton);
        QCOMPARE(question, QString("Are you sure you want to delete %1?").arg(current));
        QCOMPARE(itemsOf(host.combo), itemsAfter);
        QCOMPARE(QDir(presets() + '/' + kPanel).entryList(QDir::Files), filesAfter);
        // After Yes the first entry becomes current: the separator in the "yes" row, "one" in the
        // "blank item" row.
        if (answer == QMessageBox::Yes)
            QCOMPARE(host.combo->currentIndex(), 0);
    }

    void refusesNamesLeavingTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent path") << "../escaped";
        QTest::newRow("deeper parent") << "../../../escaped";
        QTest::newRow("sub folder") << "sub/escaped";
        // Must be refused on every platform, although a backslash separates folders just on
        // Windows.
        QTest::newRow("backslash") << "..\\escaped";
        // This name and the next denote folders that exist on their own, so they cannot serve as
        // file names.
        QTest::newRow("dot dot") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("absolute") << "/tmp/escaped";
    }

    void refusesNamesLeavingTheFolder()
    {
        QFETCH(QString, name);
        Host host;
        Mlt::Properties p;
        p.set("a", 1);
        QVERIFY(!host.bar->savePreset(p, name));
        // Seen from presets/TestPanel, "../escaped" would resolve to this path.
        QVERIFY(!QFile::exists(presets() + "/escaped"));
        QVERIFY(!QFile::exists(m_appData + "/escaped"));
        QVERIFY(!QFile::exists("/tmp/escaped"));
        // entryList() is also empty for a missing folder, so this holds whether or not the refused
        // save created it.
        QCOMPARE(QDir(presets() + '/' + kPanel).entryList(QDir::Files), QStringList());
        // A panel whose name could leave the folder saves nowhere.
        Host evil("../Evil");
        QVERIFY(!evil.bar->savePreset(p, "x"));
        // With that panel name, presets/../Evil would resolve to this folder.
        QVERIFY(!QFile::exists(m_appData + "/Evil/x"));
    }

    void unwritableFileIsReported()
    {
        Host host;
        // A folder in the file's place makes the write fail even for a superuser, whom permission
        // bits would not stop.
        QVERIFY(QDir().mkpath(own("blocked")));
        Mlt::Properties p;
        p.set("a", 1);
        // The free function is checked by itself first, then through the bar, which must pass the
        // failure on.
        QVERIFY(!saveProperties(p, own("blocked")));
        QVERIFY(!host.bar->savePreset(p, "blocked"));
        QVERIFY(QFileInfo(own("blocked")).isDir());
    }

    void unmakeableFolderWritesNothing_data()
    {
        QTest::addColumn<QString>("blocker");
        // Here the presets folder itself cannot be made; in the next row it can, but the panel's
        // folder below it cannot.
        QTest::newRow("presets is a file") << "presets";
        QTest::newRow("the panel's folder is a file") << QString("presets/") + kPanel;
    }

    void unmakeableFolderWritesNothing()
    {
        QFETCH(QString, blocker);
        TestSupport::writeFile(m_appData + '/' + blocker, "not a folder\n");
        Host host;
        Mlt::Properties p;
        p.set("a", 1);
        QVERIFY(!host.bar->savePreset(p, "x"));
        // A save that fell back to a parent folder would leave its file at one of these two paths.
        QVERIFY(!QFile::exists(m_appData + "/x"));
        QVERIFY(!QFile::exists(presets() + "/x"));

        // Saved from the bar, the failure is told on screen.
        QString told;
        TestSupport::answerNext<QInputDialog>([&](QInputDialog* d) {
            d->setTextValue("x");
            d->accept();
            // Queued from inside the first answer, once the name has been accepted, so that it
            // meets the message box that follows and not the name dialog.
            TestSupport::answerNext<QMessageBox>([&](QMessageBox* box) {
                told = box->text();
                box->accept();
            });
        });
        // Without a name argument the bar asks for one, and the call returns after both dialogs
        // are closed.
        host.bar->savePreset(p);
        QVERIFY2(told.contains("could not be written"), qPrintable(told));
        QVERIFY(!QFile::exists(m_appData + "/x"));
        QVERIFY(!QFile::exists(presets() + "/x"));
        // The file in the way keeps its content; it is neither replaced by a folder nor removed.
        QCOMPARE(TestSupport::readFile(m_appData + '/' + blocker), QByteArray("not a folder\n"));
    }

    void deletingASharedPresetRemovesThatOne()
    {
        // Two files share one name and are told apart by their content.
        TestSupport::writeFile(presets() + "/same", "a=1\n");
        TestSupport::writeFile(own("same"), "a=2\n");
        Host host;
        host.bar->loadPresets();
        QCOMPARE(itemsOf(host.combo), QStringList({"same", "", "same"}));
        // Picked by index because both entries have the same text: 0 is the shared one, 2 the
        // panel's own.
        host.combo->setCurrentIndex(0);
        TestSupport::answerNext<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(host.bar->findChild<QPushButton*>("deletePresetButton"), Qt::LeftButton);
        QVERIFY(!QFile::exists(presets() + "/same"));
        QCOMPARE(TestSupport::readFile(own("same")), QByteArray("a=2\n"));
        // The separator stays although no shared preset is left above it.
        QCOMPARE(itemsOf(host.combo), QStringList({"", "same"}));
    }

    void saveButtonAndNameDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("filesAfter");
        QTest::addColumn<QString>("currentAfter");

        QTest::newRow("accepted") << "mine" << true << QStringList({"(defaults)", "mine"}) << "mine";
        // Overwrites the existing file and adds no second one.
        QTest::newRow("existing name") << "(defaults)" << true << QStringList({"(defaults)"})
                                       << "(defaults)";
        QTest::newRow("cancelled") << "mine" << false << QStringList({"(defaults)"}) << "";
        // Accepting an empty name writes nothing and, unlike the unsafe name below, brings no
        // warning.
        QTest::newRow("empty name") << "" << true << QStringList({"(defaults)"}) << "";
        QTest::newRow("unsafe name") << "../mine" << true << QStringList({"(defaults)"}) << "";
    }

    void saveButtonAndNameDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QStringList, filesAfter);
        QFETCH(QString, currentAfter);
        Host host;
        Mlt::Properties defaults;
        defaults.set("a", 0);
        // Puts one file with a: 0 in the folder beforehand, which the rows that save nothing must
        // leave as it is.
        host.bar->saveDefaultPreset(defaults);
        QSignalSpy clicked(host.bar, &ServicePresetWidget::saveClicked);
        QTest::mouseClick(host.bar->findChild<QPushButton*>("savePresetButton"), Qt::LeftButton);
        // The click announces the request and opens no dialog. The bar's owner is then to call
        // savePreset() with its properties, done by hand below.
        QCOMPARE(clicked.count(), 1);

        bool warned = false;
        TestSupport::answerNext<QInputDialog>([&](QInputDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Save Preset"));
            QCOMPARE(d->labelText(), QString("Name:"));
            d->setTextValue(typed);
            if (accept)
                d->accept();
            else
                d->reject();
            // A warning box is expected just for the name with a slash; warned records that it was
            // answered.
            if (typed.contains('/'))
                TestSupport::answerNext<QMessageBox>([](QMessageBox* box) { box->accept(); }, &warned);
        });
        Mlt::Properties p;
        p.set("a", 7);
        host.bar->savePreset(p);
        QCOMPARE(QDir(presets() + '/' + kPanel).entryList(QDir::Files), filesAfter);
        QCOMPARE(warned, typed.contains('/'));
        // This is where "../mine" would have landed.
        QVERIFY(!QFile::exists(presets() + "/mine"));
        // After a successful save the entry is listed and selected. In the "existing name" row the
        // file changes from a: 0 to a: 7.
        if (!currentAfter.isEmpty()) {
            QCOMPARE(host.combo->currentText(), currentAfter);
            QCOMPARE(host.combo->findText(currentAfter), host.combo->currentIndex());
            QCOMPARE(TestSupport::readFile(own(currentAfter)), QByteArray("---\na: 7\n...\n"));
        } else {
            QCOMPARE(TestSupport::readFile(own("(defaults)")), QByteArray("---\na: 0\n...\n"));
        }
    }
};

// The include after this is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(TestServicePresetWidget)
#include "tst_servicepresetwidget.moc"
