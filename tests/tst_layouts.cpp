/*
 * Drives the real main window through its layout presets, the restore command, the custom layouts
 * and the project entries. A test triggers a menu action by its object name, lets the event loop
 * settle, and compares dock places, menu texts and the settings, both in memory and in the file.
 * The window and the settings are shared by the whole run, so the tests depend on their order and
 * many start from the arrangement the one before left. Settings are redirected to a temporary
 * folder before the window is first created.
 */
#include <QtTest>
#include "testsupport.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include "constants.h"
#include "dialogs/listselectiondialog.h"
#include "docks/lefttopdock.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"

namespace {

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// Docks other parts of the program add later, by the object names the
// built-in arrangements use.
const QStringList kVideoScopeDocks = {"VideoHistogramDock", "RgbParadeDock",  "RgbWaveformDock",
                                      "VideoVectorDock",    "VideoWaveformDock", "VideoZoomDock"};
const QStringList kAudioScopeDocks = {"AudioLoudnessMeterDock", "AudioPeakMeterDock", "AudioSpectrumDock",
                                      "AudioWaveformDock"};
// Built from the two lists above, so it has to stay below them. The explicit QStringList is needed
// because a bare brace list cannot be an operand of +.
const QStringList kLaterDocks = QStringList({"TimelineDock", "KeyframesDock"}) + kVideoScopeDocks + kAudioScopeDocks;

// The Layout menu as the form builds it.
const QStringList kFormLayoutMenu = {"Logging", "Editing", "FX", "Color", "Audio", "Player", "|",
                                     "Clip-only Project", "Playlist Project", "|", "Restore Default Layout",
                                     "Add..."};

// Separators become "|", so a whole menu can be compared as one list, order included.
QStringList textsOf(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Where a dock is and whether it shows; "floating" for a floating dock.
QString placeOf(QMainWindow& window, QDockWidget* dock)
{
    // Asked first, because a floating dock is reported without an area or a shown state.
    if (dock->isFloating())
        return QStringLiteral("floating");
    QString area;
    switch (window.dockWidgetArea(dock)) {
    case Qt::LeftDockWidgetArea:
        area = "left";
        break;
    case Qt::RightDockWidgetArea:
        area = "right";
        break;
    case Qt::TopDockWidgetArea:
        area = "top";
        break;
    case Qt::BottomDockWidgetArea:
        area = "bottom";
        break;
    default:
        area = "none";
    }
    // isHidden looks at the dock's own flag, so the answer does not depend on whether the window
    // itself is on screen.
    return area + (dock->isHidden() ? " hidden" : " shown");
}

} // namespace

// The layout presets and the custom layouts of the window.
class TestLayouts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;
    QMap<QString, QDockWidget*> m_docks;

    MainWindow& window() { return MainWindow::singleton(); }
    QMenu* layoutMenu() { return window().findChild<QMenu*>("menuLayout"); }
    QAction* action(const char* name) { return window().findChild<QAction*>(name); }
    // Null when no dock has that object name, which initTestCase uses to find out what it still
    // has to add.
    QDockWidget* dock(const QString& name) { return window().findChild<QDockWidget*>(name); }

    QStringList placesOf(const QStringList& names)
    {
        QStringList places;
        for (const QString& name : names)
            places << name + ": " + placeOf(window(), dock(name));
        return places;
    }
    QStringList allPlaces()
    {
        // "OtherDock" is left out on purpose; it is compared by itself as the dock that the
        // built-in states do not name.
        return placesOf(QStringList({"LeftTopDockWd", "propertiesDock"}) + kLaterDocks);
    }

    QByteArray storedValue(const QString& key)
    {
        // Pending values are flushed first, then read through a separate QSettings on the same
        // file, so the check does not rely on the getters under test. A number comes back as text,
        // so mode 4 is "4" and needs toInt. A missing key gives an empty array.
        settings().sync();
        QSettings store(settings().fileName(), QSettings::IniFormat);
        return store.value(key).toByteArray();
    }

    QStringList storedKeys()
    {
        settings().sync();
        return QSettings(settings().fileName(), QSettings::IniFormat).allKeys();
    }

    void settle()
    {
        // Handling one event can post further layout events, so a single pass may not be enough.
        // Five rounds with a wait of 10 ms each give them about 50 ms to run out.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    void switchTo(const char* preset)
    {
        // The action does its work during trigger; the wait afterwards is for the docks to reach
        // their final places.
        action(preset)->trigger();
        settle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_appData.isValid());
        // Has to come before the first use of settings(), or the run would read and write the
        // user's own settings. The stored layout in turn has to be saved before window() first
        // builds the menu.
        KadrionSettings::setAppDataForSession(m_appData.path());
        // A layout saved in an earlier run is listed at start.
        settings().setLayout("Stored", QByteArray("g"), QByteArray("s"));
        settings().sync();
        // Chosen before the first window() call below creates the main window.
        Mlt::Controller::useHeadless();
        window().resize(1920, 1080);
        window().show();
        // Stand-ins for the docks the window does not build yet.
        for (const QString& name : kLaterDocks + QStringList({"OtherDock"})) {
            // A dock that the window already builds is used as it is, so no object name appears
            // twice.
            if (dock(name))
                continue;
            auto d = new QDockWidget(name, &window());
            // The object name is what saveState and restoreState use to recognise a dock.
            d->setObjectName(name);
            d->setWidget(new QLabel(name, d));
            window().addDockWidget(name == "OtherDock" ? Qt::TopDockWidgetArea : Qt::BottomDockWidgetArea, d);
        }
        settle();
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void startsWithTheStoredCustomLayouts()
    {
        // "Remove..." and the separator after it are not part of the form's menu; they appear only
        // while there is a custom layout.
        QCOMPARE(textsOf(layoutMenu()->actions()), kFormLayoutMenu + QStringList({"Remove...", "|", "Stored"}));
        QCOMPARE(window().customLayoutGroup()->actions().size(), 1);
        // Editing is ticked although no mode has been stored: the next test still finds -1.
        QCOMPARE(window().layoutGroup()->checkedAction(), action("actionLayoutEditing"));
    }

    // First run: the window was not arranged in any mode yet, so nothing is
    // kept for the mode it leaves; Color shows its built-in arrangement.
    void firstColorUsesTheBuiltInArrangement()
    {
        QCOMPARE(settings().layoutMode(), -1);
        // Taken before the switch, to compare with the place after it.
        const QStringList others = placesOf({"OtherDock"});
        switchTo("actionLayoutColor");
        QCOMPARE(settings().layoutMode(), 4);
        // An outgoing arrangement is kept under "__" plus its mode, so leaving mode -1 would have
        // made "__-1".
        QVERIFY(settings().layoutState("__-1").isEmpty());
        QVERIFY(!settings().layouts().contains("__-1"));
        QCOMPARE(placesOf({"LeftTopDockWd", "propertiesDock", "TimelineDock", "KeyframesDock"}),
                 QStringList({"LeftTopDockWd: left shown", "propertiesDock: right hidden",
                              "TimelineDock: bottom shown", "KeyframesDock: bottom hidden"}));
        // Four scopes side by side; the RGB waveform and the zoom wait in tabs
        // behind the parade and the histogram.
        for (const char* name : {"VideoWaveformDock", "VideoVectorDock", "RgbParadeDock", "VideoHistogramDock"})
            QCOMPARE(placeOf(window(), dock(name)), QString("right shown"));
        for (const char* name : {"VideoWaveformDock", "VideoVectorDock"})
            QVERIFY2(window().tabifiedDockWidgets(dock(name)).isEmpty(), name);
        // tabifiedDockWidgets lists the other docks of the tab group, not the dock asked about.
        // One entry therefore means a group of two, and an empty list means the dock stands alone.
        QCOMPARE(window().tabifiedDockWidgets(dock("RgbParadeDock")), QList<QDockWidget*>{dock("RgbWaveformDock")});
        QCOMPARE(window().tabifiedDockWidgets(dock("VideoHistogramDock")), QList<QDockWidget*>{dock("VideoZoomDock")});
        for (const QString& name : kAudioScopeDocks)
            QVERIFY2(dock(name)->isHidden(), qPrintable(name));
        // A dock the state does not name keeps its place.
        QCOMPARE(placesOf({"OtherDock"}), others);
        QCOMPARE(storedValue("windowState"), window().saveState());
    }

    // Color -> Editing -> Color brings back the Color arrangement as it was left.
    void colorRemembersItsArrangement()
    {
        // Departs from the built-in arrangement in two ways, so that the stored one can be told
        // from it later.
        dock("VideoVectorDock")->hide();
        window().addDockWidget(Qt::LeftDockWidgetArea, dock("AudioPeakMeterDock"));
        dock("AudioPeakMeterDock")->show();
        settle();
        const QStringList leftColor = allPlaces();
        switchTo("actionLayoutEditing");
        QCOMPARE(settings().layoutMode(), 2);
        // The state after the switch can stand for the one before it, because Editing moves no
        // dock.
        QCOMPARE(settings().layoutState("__4"), window().saveState());
        // Editing leaves the docks where they are; move some more.
        QCOMPARE(allPlaces(), leftColor);
        // Undoes both changes while in Editing. Without this, the docks would look right in Color
        // even if nothing had been restored.
        dock("AudioPeakMeterDock")->hide();
        dock("VideoVectorDock")->show();
        settle();
        switchTo("actionLayoutColor");
        QCOMPARE(allPlaces(), leftColor);
    }

    void restoreInColorAppliesTheBuiltInState()
    {
        QCOMPARE(settings().layoutMode(), 4);
        // Confirms the starting point left by the previous test, where the vector scope was hidden
        // in Color.
        QVERIFY(dock("VideoVectorDock")->isHidden());
        action("actionRestoreLayout")->trigger();
        settle();
        QCOMPARE(settings().layoutMode(), 4);
        QVERIFY(!dock("VideoVectorDock")->isHidden());
        QVERIFY(dock("AudioPeakMeterDock")->isHidden());
        // Restoring also leaves a state under "__0". Mode 0 is the one in which no preset is
        // ticked, yet Color ends up active and ticked again.
        QVERIFY(!settings().layoutState("__0").isEmpty());
        QVERIFY(action("actionLayoutColor")->isChecked());
    }

    void audioUsesItsBuiltInState()
    {
        switchTo("actionLayoutAudio");
        QCOMPARE(settings().layoutMode(), 5);
        for (const QString& name : kAudioScopeDocks) {
            QVERIFY2(!dock(name)->isHidden(), qPrintable(name));
            // The four audio scopes stand side by side, none of them behind another as a tab.
            QVERIFY2(window().tabifiedDockWidgets(dock(name)).isEmpty(), qPrintable(name));
        }
        for (const QString& name : kVideoScopeDocks)
            QVERIFY2(dock(name)->isHidden(), qPrintable(name));
        QCOMPARE(placeOf(window(), dock("AudioWaveformDock")), QString("bottom shown"));
        QCOMPARE(placeOf(window(), dock("AudioPeakMeterDock")), QString("right shown"));
        QVERIFY(window().propertiesDock()->isHidden());
    }

    // Every preset stores its mode, keeps the outgoing arrangement under the
    // reserved name of the mode it leaves, and writes the window state.
    void presetsStoreModeAndState_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("mode");
        QTest::newRow("Logging") << "actionLayoutLogging" << 1;
        QTest::newRow("Editing") << "actionLayoutEditing" << 2;
        // The menu text and the object name differ here: "FX" is actionLayoutEffects.
        QTest::newRow("FX") << "actionLayoutEffects" << 3;
        QTest::newRow("Color") << "actionLayoutColor" << 4;
        QTest::newRow("Audio") << "actionLayoutAudio" << 5;
        QTest::newRow("Player") << "actionLayoutPlayer" << 6;
    }

    void presetsStoreModeAndState()
    {
        QFETCH(QString, preset);
        QFETCH(int, mode);
        // The rows run in order, so each one leaves the mode of the row before. The first leaves
        // 5, set by the audio test, and checks "__5"; the second leaves 1 and checks "__1".
        const int outgoing = settings().layoutMode();
        // Has to be taken before the switch, since this is the state that must be kept for the
        // outgoing mode.
        const QByteArray leaving = window().saveState();
        switchTo(preset.toLatin1().constData());
        QCOMPARE(settings().layoutMode(), mode);
        QCOMPARE(settings().layoutState(QString("__%1").arg(outgoing)), leaving);
        // Presets keep only the dock state; the window's size and position are not stored for
        // them.
        QCOMPARE(settings().layoutGeometry(QString("__%1").arg(outgoing)), QByteArray());
        QCOMPARE(storedValue("layout/mode").toInt(), mode);
        QVERIFY(action(preset.toLatin1().constData())->isChecked());
        const QStringList listed = settings().layouts();
        // The reserved names share the store with custom layouts but must not show up in their
        // list.
        for (const QString& name : listed)
            QVERIFY(!name.startsWith("__"));
    }

    void loggingSizesTheSideDocks()
    {
        // Leaves any maximised or full-screen state, so that the resize takes effect and the
        // widths below can be predicted.
        window().showNormal();
        window().resize(1920, 1080);
        settle();
        QCOMPARE(window().width(), 1920);
        // Shown beforehand, so that it has a width to measure.
        window().propertiesDock()->show();
        switchTo("actionLayoutLogging");
        // Each side dock gets a quarter of the window: 1920 / 4 = 480. The comparison is retried
        // because the new widths arrive through the event loop.
        QTRY_COMPARE(window().leftTopDock()->width(), 480);
        QTRY_COMPARE(window().propertiesDock()->width(), 480);
    }

    void restoreInEditingKeepsTheDocks()
    {
        switchTo("actionLayoutEditing");
        const QStringList places = allPlaces();
        // Plants a remembered arrangement for Editing. After the restore it must be gone, while
        // the docks have not moved.
        settings().setLayout("__2", QByteArray(), QByteArray("old"));
        action("actionRestoreLayout")->trigger();
        settle();
        QCOMPARE(allPlaces(), places);
        QCOMPARE(settings().layoutMode(), 2);
        QCOMPARE(settings().layoutState("__2"), QByteArray());
    }

    void unreadableStoredStateFallsBack()
    {
        switchTo("actionLayoutEditing");
        // These bytes are not a state that QMainWindow can read, so restoring them fails. Color
        // must then show the same four scopes as on its first use.
        settings().setLayout("__4", QByteArray(), QByteArray("not a dock state"));
        switchTo("actionLayoutColor");
        QCOMPARE(settings().layoutMode(), 4);
        for (const char* name : {"VideoWaveformDock", "VideoVectorDock", "RgbParadeDock", "VideoHistogramDock"})
            QCOMPARE(placeOf(window(), dock(name)), QString("right shown"));
    }

    // Custom layouts

    void removeAllRestoresTheFormMenu()
    {
        // The answer is prepared before the trigger, because the dialog opens during that call and
        // the checks right after it expect the dialog to be closed.
        TestSupport::answerNext<ListSelectionDialog>([](ListSelectionDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Remove Layout"));
            dialog->checkItems({"Stored"});
            dialog->accept();
        });
        action("actionLayoutRemove")->trigger();
        QCOMPARE(settings().layouts(), QStringList());
        // Removing the last layout deletes the list key as well, instead of leaving an empty list
        // behind.
        QVERIFY(!storedKeys().contains("layout/layouts"));
        QVERIFY(!storedKeys().contains("layout/Stored_state"));
        QVERIFY(!storedKeys().contains("layout/Stored_geometry"));
        QCOMPARE(textsOf(layoutMenu()->actions()), kFormLayoutMenu);
    }

    void addCustomLayout()
    {
        switchTo("actionLayoutColor");
        TestSupport::answerNext<QInputDialog>([](QInputDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Add Custom Layout"));
            QCOMPARE(dialog->labelText(), QString("Name"));
            dialog->setTextValue("Mine");
            dialog->accept();
        });
        action("actionLayoutAdd")->trigger();
        QCOMPARE(settings().layouts(), QStringList({"Mine"}));
        QCOMPARE(storedValue("layout/Mine_geometry"), window().saveGeometry());
        QCOMPARE(storedValue("layout/Mine_state"), window().saveState());
        QCOMPARE(textsOf(layoutMenu()->actions()), kFormLayoutMenu + QStringList({"Remove...", "|", "Mine"}));
        // Saving a custom layout leaves the Color preset: the mode becomes 0 and no preset stays
        // ticked.
        QCOMPARE(settings().layoutMode(), 0);
        for (QAction* preset : window().layoutGroup()->actions())
            QVERIFY(!preset->isChecked());

        // A second one adds only its entry; the same name again adds none.
        QVERIFY(window().addCustomLayout("Color"));
        // Changes the arrangement between the two saves of "Mine", so the stored state can only
        // match below if the second save replaced the first.
        dock("VideoZoomDock")->raise();
        dock("AudioWaveformDock")->hide();
        settle();
        QVERIFY(window().addCustomLayout("Mine"));
        // Saving "Mine" again keeps its place ahead of "Color".
        QCOMPARE(textsOf(layoutMenu()->actions()),
                 kFormLayoutMenu + QStringList({"Remove...", "|", "Mine", "Color"}));
        QCOMPARE(storedValue("layout/Mine_state"), window().saveState());
        QCOMPARE(settings().layouts(), QStringList({"Mine", "Color"}));
        // Read as a string list here, because storedValue returns only bytes.
        QCOMPARE(QSettings(settings().fileName(), QSettings::IniFormat).value("layout/layouts").toStringList(),
                 QStringList({"Mine", "Color"}));
    }

    void addIgnoresCancelEmptyAndReservedNames()
    {
        const QStringList menu = textsOf(layoutMenu()->actions());
        TestSupport::answerNext<QInputDialog>([](QInputDialog* dialog) {
            // A usable name is entered before the dialog is rejected, so it is the cancel that
            // stops the layout and not an empty text.
            dialog->setTextValue("Cancelled");
            dialog->reject();
        });
        action("actionLayoutAdd")->trigger();
        QVERIFY(!window().addCustomLayout(QString()));
        // "__4" is where the outgoing Color arrangement is kept, so a custom layout of that name
        // would overwrite it.
        QVERIFY(!window().addCustomLayout("__4"));
        QCOMPARE(textsOf(layoutMenu()->actions()), menu);
        QCOMPARE(settings().layouts(), QStringList({"Mine", "Color"}));
    }

    // The chosen layout comes back: its docks and the window's geometry.
    void choosingACustomLayoutRestoresIt()
    {
        const QStringList mine = allPlaces();
        const QSize size = window().size();
        // Saves the present docks and size under "Mine", so that both can be expected back.
        QVERIFY(window().addCustomLayout("Mine"));
        switchTo("actionLayoutAudio");
        // Makes sure that Audio really changed something; otherwise the comparison after the
        // restore would prove nothing.
        QVERIFY(allPlaces() != mine);
        // Makes the window 200 narrower and 100 lower, to show that a custom layout brings back
        // the geometry as well as the docks.
        window().resize(size - QSize(200, 100));
        settle();
        const QByteArray leaving = window().saveState();
        // Entries stand in the order they were added, so "Mine" comes before "Color".
        QAction* entry = window().customLayoutGroup()->actions().first();
        QCOMPARE(entry->text(), QString("Mine"));
        entry->trigger();
        settle();
        QCOMPARE(settings().layoutMode(), 0);
        // The arrangement left behind is kept for Audio, mode 5, just as when one preset follows
        // another.
        QCOMPARE(settings().layoutState("__5"), leaving);
        for (QAction* preset : window().layoutGroup()->actions())
            QVERIFY(!preset->isChecked());
        QCOMPARE(allPlaces(), mine);
        QCOMPARE(window().size(), size);
        QCOMPARE(storedValue("windowState"), window().saveState());
    }

    // A custom layout named like a preset takes away its own entry only.
    void removeKeepsPresetsOfTheSameName()
    {
        window().removeCustomLayouts({"Color"});
        QCOMPARE(textsOf(layoutMenu()->actions()), kFormLayoutMenu + QStringList({"Remove...", "|", "Mine"}));
        // The preset is looked up by its object name, so it is still found although an entry with
        // the same text is gone.
        QVERIFY(action("actionLayoutColor"));
        QVERIFY(!storedKeys().contains("layout/Color_state"));
        // An unknown name changes nothing.
        window().removeCustomLayouts({"Nobody"});
        QCOMPARE(settings().layouts(), QStringList({"Mine"}));
        window().removeCustomLayouts({"Mine"});
        // With the last custom layout gone, "Remove..." and its separator leave the menu too.
        QCOMPARE(textsOf(layoutMenu()->actions()), kFormLayoutMenu);
        QVERIFY(window().customLayoutGroup()->actions().isEmpty());
        // The first new layout brings Remove... and its separator back.
        QVERIFY(window().addCustomLayout("Again"));
        QCOMPARE(textsOf(layoutMenu()->actions()), kFormLayoutMenu + QStringList({"Remove...", "|", "Again"}));
    }

    void projectEntriesLeaveThePreset_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        // Each row pairs a menu entry with the object name of the button it must highlight in the
        // left dock.
        QTest::newRow("playlist") << "actionLayoutPlaylist" << "leftTopMediaBtn";
        QTest::newRow("clip") << "actionLayoutClip" << "leftTopFiltersBtn";
    }

    void projectEntriesLeaveThePreset()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        // Starts from a known preset, so the outgoing arrangement is expected under "__3".
        switchTo("actionLayoutEffects");
        // Hidden first, so that its being visible later shows that the entry opened it. The state
        // taken next includes the hidden dock.
        window().leftTopDock()->hide();
        const QByteArray leaving = window().saveState();
        switchTo(entry.toLatin1().constData());
        QCOMPARE(settings().layoutMode(), 0);
        QCOMPARE(settings().layoutState("__3"), leaving);
        QVERIFY(!action("actionLayoutEffects")->isChecked());
        QVERIFY(window().leftTopDock()->isVisible());
        auto button = window().leftTopDock()->findChild<QWidget*>(page);
        QVERIFY(button);
        // The open page is recognised by the highlight rule in its button's style sheet.
        QVERIFY(button->styleSheet().contains(LeftTopDockWd::highlightRule()));
        QCOMPARE(storedValue("windowState"), window().saveState());
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
