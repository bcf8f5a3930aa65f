/*
 * Tests the application's main window as a whole, with the media engine behind it: actions, menus,
 * docks, engine settings, opening sources, clipboard and title bar. All slots share one window, so
 * the open source, video mode and checked actions carry over from slot to slot, and the order in
 * which the slots are declared is part of the test. initTestCase prepares media and proxy files
 * before the window is first asked for, because some checks concern what happens at start. Two
 * tables describe the expected actions and menus and feed the form tests. Sources are opened
 * through helpers that stop playback first, and the consumer is closed at the end.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QDoubleSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>
#include <QUndoView>

#include <Mlt.h>

#include "docks/lefttopdock.h"
#include "docks/encodedock.h"
#include "mainwindow.h"
#include "widgets/abstractproducerwidget.h"
#include "widgets/audiovideodevicewidget.h"
#include "mltcontroller.h"
#include "player.h"
#include "qframelesshelper.h"
#include "qmltypes/qmlapplication.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;

namespace {

// Plain means the action cannot be checked; Off and On mean it can, and give its state at start.
enum Check { Plain, On, Off };

// One expected action. The strings are literals, so the table owns nothing and needs no set-up.
struct ActionRow
{
    // Serves both as the object name to look up and as the name of the test row, so it has to be
    // unique in the table.
    const char* name;
    // Compared with the mnemonic marks in place, so "&Open" and "Open" differ.
    const char* text;
    // In Qt's portable form, which does not depend on the language or platform; empty means no
    // shortcut.
    const char* shortcut;
    // Empty means that the tool tip is not compared.
    const char* toolTip;
    Check check;
    // Object name of the menu. An empty name skips the check, it does not demand that no menu
    // holds the action.
    const char* menu;
};

// Every action of the window's form: object name, text, shortcut, tool tip,
// check state at start and the menu that holds it (empty: none).
const ActionRow kActions[] = {
        {"actionNew", "New", "Ctrl+N", "", Plain, "menuFile"},
        {"actionOpen", "&Open File...", "Ctrl+O", "Open a video, audio or image file", Plain, "menuFile"},
        {"actionOpenOther", "Open Other...", "Ctrl+Shift+O", "Open a device, stream or generator", Plain, "menuFile"},
        {"actionOpenXML", "Open MLT XML As Clip...", "", "Open a MLT XML project file as a virtual clip", Plain, "menuFile"},
        {"actionSave", "&Save", "Ctrl+S", "Save project as a MLT XML file", Plain, "menuFile"},
        {"actionSave_As", "Save &As...", "Ctrl+Shift+S", "Save project to a different MLT XML file", Plain, "menuFile"},
        {"actionExportVideo", "Export Video...", "Ctrl+E", "", Plain, "menuFile"},
        {"actionExportFrame", "Export Frame...", "Ctrl+Shift+E", "", Plain, "menuFile"},
        {"actionExportEDL", "Export EDL...", "", "", Plain, "menuFile"},
        {"actionClose", "Close", "Ctrl+W", "", Plain, "menuFile"},
        {"actionExit", "E&xit", "Ctrl+Q", "Quit the application", Plain, "menuFile"},
        {"actionCut", "Cu&t", "Ctrl+X", "", Plain, "menuEdit"},
        {"actionCopy", "&Copy", "Ctrl+C", "", Plain, "menuEdit"},
        {"actionPaste", "&Paste", "Ctrl+V", "", Plain, "menuEdit"},
        {"actionEnter_Full_Screen", "Enter Full Screen", "F11", "", Plain, "menuView"},
        {"actionShowTitleBars", "Show Title Bars", "", "", Off, "menuView"},
        {"actionShowToolbar", "Show Toolbar", "", "", Off, "menuView"},
        {"actionShowSmallIcons", "Show Small Icons", "", "", Off, "menuView"},
        {"actionShowTextUnderIcons", "Show Text Under Icons", "", "", Off, "menuView"},
        {"actionLayoutLogging", "Logging", "Alt+1", "Switch to the logging layout", Off, "menuLayout"},
        {"actionLayoutEditing", "Editing", "Alt+2", "Switch to the editing layout", Off, "menuLayout"},
        {"actionLayoutEffects", "FX", "Alt+3", "Switch to the effects layout", Off, "menuLayout"},
        {"actionLayoutColor", "Color", "Alt+4", "Switch to the color layout", Off, "menuLayout"},
        {"actionLayoutAudio", "Audio", "Alt+5", "Switch to the audio layout", Off, "menuLayout"},
        {"actionLayoutPlayer", "Player", "Alt+6", "Switch to the player only layout", Off, "menuLayout"},
        {"actionLayoutClip", "Clip-only Project", "", "", Plain, "menuLayout"},
        {"actionLayoutPlaylist", "Playlist Project", "", "", Plain, "menuLayout"},
        {"actionRestoreLayout", "Restore Default Layout", "", "Restore Default Layout", Plain, "menuLayout"},
        {"actionLayoutAdd", "Add...", "", "", Plain, "menuLayout"},
        {"actionGPU", "GPU Effects (unstable)", "", "Use GPU filters", Off, "menuSettings"},
        {"actionProfileAutomatic", "Automatic", "", "", On, "menuProfile"},
        {"actionChannels1", "1 (mono)", "", "", Off, "menuAudioChannels"},
        {"actionChannels2", "2 (stereo)", "", "", Off, "menuAudioChannels"},
        {"actionChannels6", "6 (5.1)", "", "", Off, "menuAudioChannels"},
        {"actionScrubAudio", "Scrub Audio", "", "", Off, "menuSettings"},
        {"actionJack", "Use JACK Audio", "", "", Off, "menuSettings"},
        {"actionRealtime", "Realtime (frame dropping)", "", "", On, "menuSettings"},
        {"actionProgressive", "Progressive", "", "", On, "menuSettings"},
        {"actionPreviewNone", "None", "F6", "", Off, "menuPreviewScaling"},
        {"actionPreview360", "360p", "F7", "", Off, "menuPreviewScaling"},
        {"actionPreview540", "540p", "F8", "", Off, "menuPreviewScaling"},
        {"actionPreview720", "720p", "F9", "", Off, "menuPreviewScaling"},
        {"actionUseProxy", "Use Proxy", "F4", "", Off, "menuProxy"},
        {"actionProxyStorageSet", "Set...", "", "Set the proxy storage folder", Plain, "menuStorage"},
        {"actionProxyStorageShow", "Show...", "", "Show the proxy storage folder", Plain, "menuStorage"},
        {"actionProxyUseProjectFolder", "Use Project Folder", "", "Store proxies in the project folder if defined", On, "menuStorage"},
        {"actionProxyUseHardware", "Use Hardware Encoder", "", "", Off, "menuProxy"},
        {"actionProxyConfigureHardware", "Configure Hardware Encoder...", "", "", Plain, "menuProxy"},
        {"actionOneField", "One Field (fast)", "", "", On, "menuDeinterlacer"},
        {"actionLinearBlend", "Linear Blend (fast)", "", "", Off, "menuDeinterlacer"},
        {"actionYadifTemporal", "YADIF - temporal only (good)", "", "", Off, "menuDeinterlacer"},
        {"actionYadifSpatial", "YADIF - temporal + spatial (best)", "", "", Off, "menuDeinterlacer"},
        {"actionNearest", "Nearest Neighbor (fast)", "", "", On, "menuInterpolation"},
        {"actionBilinear", "Bilinear (good)", "", "", Off, "menuInterpolation"},
        {"actionBicubic", "Bicubic (better)", "", "", Off, "menuInterpolation"},
        {"actionHyper", "Lanczos (best)", "", "", Off, "menuInterpolation"},
        {"actionExternalNone", "None", "", "", On, "menuExternal"},
        {"actionGammaSRGB", "sRGB (computer)", "", "", On, "menuGamma"},
        {"actionGammaRec709", "Rec. 709 (TV)", "", "", Off, "menuGamma"},
        {"actionSync", "Synchronization...", "", "Synchronization", Plain, "menuSettings"},
        {"actionSystemTheme", "System", "", "Use the user or platform style, colors, and icons.", Off, "menuTheme"},
        {"actionFusionDark", "Fusion Dark", "", "", Off, "menuTheme"},
        {"actionFusionLight", "Fusion Light", "", "", Off, "menuTheme"},
        {"actionDrawingAutomatic", "Automatic", "", "", On, "menuDrawingMethod"},
        {"actionDrawingOpenGL", "OpenGL", "", "", Off, "menuDrawingMethod"},
        {"actionDrawingDirectX", "DirectX (ANGLE)", "", "", Off, "menuDrawingMethod"},
        {"actionDrawingSoftware", "Software (Mesa)", "", "", Off, "menuDrawingMethod"},
        {"actionAppDataSet", "Set...", "", "", Plain, "menuData_Directory"},
        {"actionAppDataShow", "Show...", "", "Show", Plain, "menuData_Directory"},
        {"actionClearRecentOnExit", "Clear Recent on Exit", "", "", Off, "menuSettings"},
        {"actionHelpCenter", "Help Center", "", "", Plain, "menuHelp"},
        {"actionUpgrade", "Check for Updates", "", "", Plain, "menuHelp"},
        {"actionAboutUs", "About Us", "", "", Plain, "menuHelp"},
        {"actionAbout_Kadrion", "&About Kadrion", "", "", Plain, ""},
        {"actionAbout_Qt", "About Qt", "", "", Plain, ""},
        {"actionUndo", "&Undo", "", "", Plain, ""},
        {"actionRedo", "&Redo", "", "", Plain, ""},
        {"actionForum", "Forum...", "", "", Plain, ""},
        {"actionFAQ", "FAQ...", "", "", Plain, ""},
        {"actionTutorials", "Tutorials...", "", "", Plain, ""},
        {"actionTopics", "Topics", "F1", "", Plain, ""},
        {"actionKeyboardShortcuts", "Keyboard Shortcuts...", "?", "", Plain, ""},
        {"actionAudioMeter", "Peak Meter", "", "Show or hide the audio peak meter", Plain, ""},
        {"actionProperties", "Properties", "", "", Plain, ""},
        {"actionRecent", "Recent", "", "", Plain, ""},
        {"actionPlaylist", "Playlist", "", "", Plain, ""},
        {"actionHistory", "History", "", "", Plain, ""},
        {"actionFilters", "Filters", "", "Modify the video image or audio", Plain, ""},
        {"actionTimeline", "Timeline", "", "", Plain, ""},
        {"actionKeyframes", "Keyframes", "", "Keyframes", Plain, ""},
        {"actionJobs", "Jobs", "", "", Plain, "menuView"},
        {"actionOpenOther2", "Open Other", "", "Open a device, stream or generator", Plain, ""},
        {"actionAddCustomProfile", "Add...", "", "", Plain, ""},
        {"actionProfileRemove", "Remove...", "", "", Plain, ""},
        {"actionLayoutRemove", "Remove...", "", "", Plain, ""},
        {"actionApplicationLog", "Application Log...", "", "", Plain, "menuView"},
        {"actionProject", "Project", "", "", Plain, ""},
        {"actionPlayer", "Player", "", "", Plain, ""},
        {"actionUser_Interface", "User Interface", "", "", Plain, ""},
        {"dummyAction", "X", "", "", Plain, ""},
};

// Actions the form makes for other parts to place or use, with no handler of their own.
const QStringList kWithoutHandler = {"actionAbout_Kadrion", "actionAbout_Qt", "actionForum", "actionFAQ",
                                     "actionPlaylist", "actionProject", "actionPlayer", "actionUser_Interface",
                                     "dummyAction"};

// How many connections a signal of another object has.
struct Connections : QObject
{
    // QObject::receivers is protected. Naming it through this derived struct is allowed and yields
    // a pointer to a QObject member, which can then be called on any object. The signal must be
    // written with SIGNAL(), as receivers expects that form.
    static int of(const QObject* object, const char* signal) { return (object->*(&Connections::receivers))(signal); }
};

// One expected menu, laid out like ActionRow.
struct MenuRow
{
    // Object name, and the name of the test row as well.
    const char* name;
    const char* title;
    // Object name of the menu that holds this one; "menuBar" is a marker for the top level, which
    // formMenus looks up under another name.
    const char* parent;
};

const MenuRow kMenus[] = {
        {"menuFile", "&File", "menuBar"},
        {"menuEdit", "&Edit", "menuBar"},
        {"menuView", "&View", "menuBar"},
        {"menuLayout", "Layout", "menuView"},
        {"menuSettings", "Settings", "menuBar"},
        {"menuProfile", "Video Mode", "menuSettings"},
        {"menuAudioChannels", "Audio Channels", "menuSettings"},
        {"menuPreviewScaling", "Preview Scaling", "menuSettings"},
        {"menuProxy", "Proxy", "menuSettings"},
        {"menuStorage", "Storage", "menuProxy"},
        {"menuDeinterlacer", "Deinterlacer", "menuSettings"},
        {"menuInterpolation", "Interpolation", "menuSettings"},
        {"menuExternal", "External Monitor", "menuSettings"},
        {"menuGamma", "Gamma", "menuSettings"},
        {"menuLanguage", "Language", "menuSettings"},
        {"menuTheme", "Theme", "menuSettings"},
        {"menuDrawingMethod", "Display Method", "menuSettings"},
        {"menuData_Directory", "App Data Directory", "menuSettings"},
        {"menuHelp", "&Help", "menuBar"},
};

// Turns a menu's content into names so that order can be compared as a list of strings. A submenu
// is listed under its menu's name, and a separator, having no object name, appears as an empty
// string.
QStringList entriesOf(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* action : actions)
        names << (action->menu() ? action->menu()->objectName() : action->objectName());
    return names;
}

} // namespace

// Slots run in the order of their declaration on one shared window. Those that expect the state
// after start stand before those that open media, and several restore what they changed for the
// sake of the slots behind them.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    // Paths of the three generated media files; they live in m_media and vanish with it.
    QString m_video;
    QString m_image;
    QString m_audio;
    // What was logged while the window was first built and shown; everyActionReachesASlot searches
    // it for failed connections.
    QStringList m_constructionWarnings;
    // Proxy files placed before the window exists, to see which of them its start removes.
    QString m_pendingProxy;
    QString m_finishedProxy;

    // The window is a singleton, so a change made through this call is seen by all later slots.
    MainWindow& window() { return MainWindow::singleton(); }

    // The controller frees the old producer while an explicit-profile consumer
    // still reads it; idle the consumer before every swap.
    void openFile(const QString& path)
    {
        mlt().stop();
        window().open(path);
    }
    // The pointer is handed over to the window: callers pass a fresh producer, or null, and do not
    // delete it.
    void openProducer(Mlt::Producer* producer)
    {
        mlt().stop();
        window().openProducer(producer);
    }
    void openCut(Mlt::Producer* producer)
    {
        mlt().stop();
        window().openCut(producer);
    }

private slots:
    // No engine thread may still read a producer while the process exits.
    void cleanupTestCase()
    {
        // Qt Test calls this slot last, also after failed tests, wherever it stands in the class.
        mlt().closeConsumer();
    }

    void initTestCase()
    {
        // Chosen before window() is first called, so that the window is built with it.
        Mlt::Controller::useHeadless();
        QVERIFY(m_media.isValid());
        m_video = TestSupport::makeVideo(m_media.filePath("clip.mp4"));
        m_image = TestSupport::makeImage(m_media.filePath("still.png"));
        m_audio = TestSupport::makeAudio(m_media.filePath("tone.wav"));
        // A failure in initTestCase makes Qt Test skip the test slots, so a missing media file is
        // reported once here and not as a row of puzzling failures.
        QVERIFY(QFileInfo::exists(m_video) && QFileInfo::exists(m_image) && QFileInfo::exists(m_audio));
        // A half-made proxy of an earlier run, and a finished one.
        QDir proxies(KadrionSettings::singleton().proxyFolder());
        QVERIFY(proxies.mkpath("."));
        // The two names differ in ".pending", which marks the file that start has to remove.
        m_pendingProxy = proxies.filePath("0123.pending.mp4");
        m_finishedProxy = proxies.filePath("4567.mp4");
        TestSupport::writeFile(m_pendingProxy, "half");
        TestSupport::writeFile(m_finishedProxy, "whole");
        // The recorder must exist before window() is called: failed connections are logged while
        // the window is being built.
        TestSupport::WarningRecorder warnings;
        window().show();
        m_constructionWarnings = warnings.warnings();
    }

    // The form

    void formActions_data()
    {
        // The column types have to match the QFETCH types in formActions exactly, which is why the
        // check state travels as an int and not as the enum.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("menu");
        for (const ActionRow& row : kActions)
            QTest::newRow(row.name) << row.text << row.shortcut << row.toolTip << int(row.check) << row.menu;
    }

    // Compares one action with its row in kActions. Some rows end early: actions that the settings
    // menu removes must be absent, and those of the two dropped menus have no menu left to look
    // in.
    void formActions()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QString, toolTip);
        QFETCH(int, check);
        QFETCH(QString, menu);
        // The row's name doubles as the object name.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        auto action = window().findChild<QAction*>(name);
        // The settings menu drops what this build does not offer.
        if (m_removedBySettingsMenu.contains(name)) {
            QVERIFY(!action);
            return;
        }
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(action->text(), text);
        // Portable text reads "Ctrl+N" on all platforms; the native form could differ.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        // An action without a tool tip reports one made from its text, so comparing with an empty
        // string would fail.
        if (!toolTip.isEmpty())
            QCOMPARE(action->toolTip(), toolTip);
        QCOMPARE(action->isCheckable(), check != Plain);
        // Construction checks one audio channel count and one layout preset,
        // and the settings menus check what the stored settings say.
        const bool setByWindow = name.startsWith("actionChannels") || m_layoutPresets.contains(name)
                                 || m_checkedFromSettings.contains(name);
        // For a Plain row the expected state is unchecked, since On is the one value that asks for
        // a tick.
        if (!setByWindow)
            QCOMPARE(action->isChecked(), check == On);
        // One screen, no DeckLink card and CPU processing: no External Monitor or Gamma menu.
        if (menu == "menuExternal" || menu == "menuGamma") {
            // The action itself was found and compared above; just the menu that would hold it is
            // gone.
            QVERIFY(!window().findChild<QMenu*>(menu));
            return;
        }
        if (!menu.isEmpty()) {
            auto holder = window().findChild<QMenu*>(menu);
            QVERIFY(holder);
            QVERIFY2(holder->actions().contains(action), qPrintable(menu));
        }
    }

    // The form's by-name connections and the window's own all find their slot.
    void everyActionReachesASlot()
    {
        // Qt reports a slot without a matching signal, or a failed connect, as a mere warning and
        // carries on, so the recorded log is the place to find it.
        for (const QString& warning : m_constructionWarnings) {
            QVERIFY2(!warning.contains("connectSlotsByName") && !warning.contains("QObject::connect"),
                     qPrintable(warning));
        }
        // Names are collected so that one run reports all actions without a handler, not just the
        // first.
        QStringList inert;
        for (const ActionRow& row : kActions) {
            const QString name = QString::fromLatin1(row.name);
            auto action = window().findChild<QAction*>(name);
            // An action that is absent is formActions' concern, and those in kWithoutHandler are
            // expected to have no receiver.
            if (!action || kWithoutHandler.contains(name))
                continue;
            // A group connects its members to itself; the choice reaches a slot through the group.
            const int ownConnections = Connections::of(action, SIGNAL(triggered(bool)))
                                       + Connections::of(action, SIGNAL(toggled(bool)))
                                       - (action->actionGroup() ? 1 : 0);
            const bool throughGroup
                    = action->actionGroup() && Connections::of(action->actionGroup(), SIGNAL(triggered(QAction*)));
            if (ownConnections <= 0 && !throughGroup)
                inert << name;
        }
        QVERIFY2(inert.isEmpty(), qPrintable(inert.join(", ")));
    }

    // History lists the window's undo steps, and a click on a row goes back to it.
    void historyDockShowsTheUndoStack()
    {
        auto dock = window().findChild<QDockWidget*>(QStringLiteral("historyDock"));
        QVERIFY(dock);
        // The entry is in the View menu but hidden; the History action is what brings the dock up.
        QVERIFY(!dock->toggleViewAction()->isVisible());
        QVERIFY(window().findChild<QMenu*>(QStringLiteral("menuView"))->actions().contains(dock->toggleViewAction()));
        auto view = dock->findChild<QUndoView*>(QStringLiteral("historyView"));
        QVERIFY(view);
        // The view must show the very stack of the window, not a second one, or the steps pushed
        // below would not appear.
        QCOMPARE(view->stack(), window().undoStack());

        window().findChild<QAction*>(QStringLiteral("actionHistory"))->trigger();
        QTRY_VERIFY(dock->isVisible());
        QVERIFY(dock->isFloating());

        // The counts below assume that the stack is empty here, so earlier slots must not leave
        // undo steps behind.
        QUndoStack* stack = window().undoStack();
        stack->push(new QUndoCommand(QStringLiteral("first")));
        stack->push(new QUndoCommand(QStringLiteral("second")));
        QCOMPARE(view->model()->rowCount(), 3); // the clean state, then each step
        // Row 1 is the step "first". Selecting it undoes "second", which leaves the stack at index
        // 1.
        view->setCurrentIndex(view->model()->index(1, 0));
        QCOMPARE(stack->index(), 1);
        // Later slots get an empty stack and a hidden dock again; clear() also deletes the two
        // commands, which the stack owns since push.
        stack->clear();
        dock->hide();
    }

    void startRemovesHalfMadeProxies()
    {
        // Both files were written by initTestCase before the window was built, so the difference
        // between them is the work of the start.
        QVERIFY(!QFileInfo::exists(m_pendingProxy));
        QVERIFY(QFileInfo::exists(m_finishedProxy));
    }

    // Each show checks the View entries from the stored choices.
    void showingChecksTheViewEntriesFromTheSettings()
    {
        // Stored settings outlive this slot, so the four values are read first and put back by the
        // guard.
        KadrionSettings& stored = KadrionSettings::singleton();
        const QList<bool> before = {stored.showTitleBars(), stored.showToolBar(), stored.textUnderIcons(),
                                    stored.smallIcons()};
        // A failed QCOMPARE returns from the slot at once; the guard restores the settings on that
        // path too. The indexes follow the order of the list above.
        auto restore = qScopeGuard([&] {
            stored.setShowTitleBars(before[0]);
            stored.setShowToolBar(before[1]);
            stored.setTextUnderIcons(before[2]);
            stored.setSmallIcons(before[3]);
        });
        // Neighbouring settings get opposite values, then all are flipped. Each entry is thus seen
        // both on and off, and one that read its neighbour's setting would show the wrong state.
        for (bool on : {false, true}) {
            stored.setShowTitleBars(on);
            stored.setShowToolBar(!on);
            stored.setTextUnderIcons(on);
            stored.setSmallIcons(!on);
            // The entries are refreshed when the window is shown, so it has to be hidden first for
            // show() to have an effect.
            window().hide();
            window().show();
            QCOMPARE(window().findChild<QAction*>("actionShowTitleBars")->isChecked(), on);
            QCOMPARE(window().findChild<QAction*>("actionShowToolbar")->isChecked(), !on);
            QCOMPARE(window().findChild<QAction*>("actionShowTextUnderIcons")->isChecked(), on);
            QCOMPARE(window().findChild<QAction*>("actionShowSmallIcons")->isChecked(), !on);
        }
    }

    // The Layout menu is not shown: its presets are reached by their keys.
    void layoutPresetsAnswerTheirKeys()
    {
        // Shortcuts act in the active window only, so the key presses would be lost without this
        // and the wait that follows.
        QApplication::setActiveWindow(&window());
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        // Editing comes last on purpose or not, but it has to: stateAfterConstruction expects this
        // preset to be the checked one.
        const QList<QPair<Qt::Key, QString>> presets = {
                {Qt::Key_4, "actionLayoutColor"}, {Qt::Key_5, "actionLayoutAudio"}, {Qt::Key_2, "actionLayoutEditing"}};
        for (const auto& preset : presets) {
            QTest::keyClick(&window(), preset.first, Qt::AltModifier);
            QVERIFY2(window().findChild<QAction*>(preset.second)->isChecked(), qPrintable(preset.second));
        }
    }

    // This build names no help pages: their entries are there but disabled.
    void helpEntriesWithoutAddressAreDisabled()
    {
        for (const char* name : {"actionTopics", "actionTutorials", "actionKeyboardShortcuts", "actionHelpCenter"}) {
            auto action = window().findChild<QAction*>(name);
            QVERIFY(action);
            // The table gives some of these a shortcut, such as F1; while disabled, the action
            // does not react to it.
            QVERIFY2(!action->isEnabled(), name);
        }
        // No menu holds this action, so it is added to the window itself: a shortcut works only if
        // its action belongs to some widget.
        QVERIFY(window().actions().contains(window().findChild<QAction*>("actionTopics")));
    }

    // The menu's object name is the row's name, as in formActions_data.
    void formMenus_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("parent");
        for (const MenuRow& row : kMenus)
            QTest::newRow(row.name) << row.title << row.parent;
    }

    // Checks the title and the place of one menu. A submenu is found in its parent through its
    // menuAction(), the action that opens it.
    void formMenus()
    {
        QFETCH(QString, title);
        QFETCH(QString, parent);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        auto menu = window().findChild<QMenu*>(name);
        // One screen, no DeckLink card and CPU processing: the settings menu drops these.
        if (name == "menuExternal" || name == "menuGamma") {
            // These two rows stay in kMenus to prove that the menus are gone, not merely hidden.
            QVERIFY(!menu);
            return;
        }
        QVERIFY(menu);
        QCOMPARE(menu->title(), title);
        if (parent == "menuBar") {
            // The top menus live on the title bar's own menu bar.
            auto bar = window().findChild<QMenuBar*>("titleMenuBar");
            QVERIFY(bar);
            QVERIFY(bar->actions().contains(menu->menuAction()));
        } else {
            auto holder = window().findChild<QMenu*>(parent);
            QVERIFY(holder);
            QVERIFY(holder->actions().contains(menu->menuAction()));
        }
    }

    // Compares whole lists, so a missing, added or moved entry fails. The empty strings are
    // separators.
    void menuOrder()
    {
        auto bar = window().findChild<QMenuBar*>("titleMenuBar");
        // The Layout menu is not here, since it hangs below View.
        QCOMPARE(entriesOf(bar->actions()),
                 QStringList({"menuFile", "menuEdit", "menuView", "menuSettings", "menuHelp"}));
        auto settingsMenu = window().findChild<QMenu*>("menuSettings");
        QStringList settingsEntries = entriesOf(settingsMenu->actions());
        // External Monitor, Gamma and the JACK entry are absent because the settings menu removes
        // them, although the form's tables list them.
        QCOMPARE(settingsEntries,
                 QStringList({"actionGPU", "menuProfile", "menuAudioChannels", "", "actionScrubAudio",
                              "actionRealtime", "actionProgressive", "menuPreviewScaling", "menuProxy",
                              "menuDeinterlacer", "menuInterpolation", "actionSync", "",
                              "menuLanguage", "menuTheme", "menuDrawingMethod", "menuData_Directory",
                              "actionClearRecentOnExit"}));
        auto layoutMenu = window().findChild<QMenu*>("menuLayout");
        QCOMPARE(entriesOf(layoutMenu->actions()),
                 QStringList({"actionLayoutLogging", "actionLayoutEditing", "actionLayoutEffects", "actionLayoutColor",
                              "actionLayoutAudio", "actionLayoutPlayer", "", "actionLayoutClip",
                              "actionLayoutPlaylist", "", "actionRestoreLayout", "actionLayoutAdd"}));
        // The undo stack's own Undo and Redo stand before Cut.
        auto edit = window().findChild<QMenu*>("menuEdit");
        const QList<QAction*> editActions = edit->actions();
        // Undo, Redo, a separator, Cut, Copy and Paste. The size is checked first, as the at()
        // calls below need these entries to exist.
        QCOMPARE(editActions.size(), 6);
        QCOMPARE(editActions.at(0)->shortcut(), QKeySequence("Ctrl+Z"));
        QCOMPARE(editActions.at(1)->shortcut(), QKeySequence("Ctrl+Y"));
        QVERIFY(editActions.at(2)->isSeparator());
        QCOMPARE(editActions.at(3)->objectName(), QString("actionCut"));
    }

    // Runs after some slots have already used the window, so it holds only as long as these leave
    // the layout preset on Editing and no source open.
    void stateAfterConstruction()
    {
        // Gives null for a wrong name, and the checks below would then crash; use it for actions
        // that formActions finds.
        auto action = [this](const char* name) { return window().findChild<QAction*>(name); };
        // No source is open yet. opensMedia later expects the same action to be enabled, so this
        // slot must stay ahead of it.
        QVERIFY(!action("actionSave")->isEnabled());
        QVERIFY(!action("actionUndo")->isEnabled());
        QVERIFY(!action("actionRedo")->isEnabled());
        QVERIFY(!action("actionGPU")->isVisible());
        QVERIFY(!action("dummyAction")->isVisible());
        // These actions exist, and formActions finds them in their menus, but the user does not
        // see them.
        for (const char* hidden : {"actionShowToolbar", "actionShowTitleBars", "actionShowSmallIcons",
                                   "actionShowTextUnderIcons", "actionHistory", "actionOpenOther", "actionExportEDL"})
            QVERIFY2(!action(hidden)->isVisible(), hidden);
        QVERIFY(!window().findChild<QMenu*>("menuLayout")->menuAction()->isVisible());
        // The default layout mode checks Editing, the one preset of the exclusive group.
        QVERIFY(window().layoutGroup()->isExclusive());
        // The group holds the six presets and not the other entries of the Layout menu, such as
        // Clip-only Project.
        QCOMPARE(window().layoutGroup()->actions().size(), 6);
        QCOMPARE(window().layoutGroup()->checkedAction(), action("actionLayoutEditing"));
        QCOMPARE(window().windowIcon().isNull(), false);
        QCOMPARE(window().objectName(), QString("MainWindow"));
        QCOMPARE(window().undoStack()->undoLimit(), 1000);
        // An upper limit and not an exact number, because a machine with fewer cores may have a
        // smaller pool.
        QVERIFY(QThreadPool::globalInstance()->maxThreadCount() <= 4);
    }

    void docks()
    {
        QDockWidget* properties = window().propertiesDock();
        QCOMPARE(properties->objectName(), QString("propertiesDock"));
        // No features at all: the user can neither close, move nor float this dock.
        QCOMPARE(properties->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(window().dockWidgetArea(properties), Qt::RightDockWidgetArea);
        QCOMPARE(window().dockWidgetArea(window().leftTopDock()), Qt::LeftDockWidgetArea);
        // Lower bounds, so a style that needs more room still passes.
        QVERIFY(properties->minimumWidth() >= 400);
        QVERIFY(window().leftTopDock()->minimumWidth() >= 405);
        // The upper corners belong to the side docks, which so reach the top edge; the lower ones
        // belong to the bottom area, so a dock there spans the full width.
        QCOMPARE(window().corner(Qt::TopLeftCorner), Qt::LeftDockWidgetArea);
        QCOMPARE(window().corner(Qt::TopRightCorner), Qt::RightDockWidgetArea);
        QCOMPARE(window().corner(Qt::BottomLeftCorner), Qt::BottomDockWidgetArea);
        QCOMPARE(window().corner(Qt::BottomRightCorner), Qt::BottomDockWidgetArea);
        QVERIFY(window().player()->isVisible());
        QVERIFY(window().player()->minimumWidth() >= 340 && window().player()->minimumHeight() >= 240);
    }

    // A project another program wrote in its own video mode: the export dock shows that mode.
    void exportDockTakesTheOpenedProjectsMode()
    {
        // Starting from 1080p at 25 fps makes sure that the 1280, 720 and 50 below come from the
        // project and not from an earlier slot.
        window().setProfile("atsc_1080p_25");
        QTemporaryDir dir;
        const QString project = TestSupport::meltProject(dir.filePath("foreign.mlt"),
                                                         {"-profile", "atsc_720p_50", "color:red", "out=49"});
        // An empty path means the project could not be written, which would otherwise look like a
        // failure to open it.
        QVERIFY(!project.isEmpty());
        openFile(project);
        QCOMPARE(mlt().profile().width(), 1280);
        EncodeDock* dock = window().encodeDock();
        QCOMPARE(dock->findChild<QSpinBox*>("widthSpinner")->value(), 1280);
        QCOMPARE(dock->findChild<QSpinBox*>("heightSpinner")->value(), 720);
        QCOMPARE(dock->findChild<QDoubleSpinBox*>("fpsSpinner")->value(), 50.0);
        // The modified mark is cleared before the close action runs, so there is no change left to
        // save.
        window().setWindowModified(false);
        window().findChild<QAction*>("actionClose")->trigger();
        // The video mode belongs to the shared engine and not to this slot, so it is set back for
        // the next ones.
        window().setProfile("atsc_1080p_25");
    }

    // Engine settings, before any source is open

    void exportDockWaitsHiddenAndFollowsTheVideoMode()
    {
        EncodeDock* dock = window().encodeDock();
        QVERIFY(dock);
        QCOMPARE(dock->objectName(), QString("EncodeDock"));
        // The dock floats and stays hidden, and its entry in the View menu is hidden too, so
        // starting the program does not show it.
        QVERIFY(dock->isFloating());
        QVERIFY(!dock->isVisible());
        QVERIFY(!dock->toggleViewAction()->isVisible());
        QVERIFY(window().findChild<QMenu*>("menuView")->actions().contains(dock->toggleViewAction()));
        Mlt::Profile& profile = mlt().profile();
        // The width is changed in the engine's profile directly and the signal is sent by hand, to
        // show that the dock reads the profile when it hears profileChanged.
        const int width = profile.width();
        profile.set_width(640);
        emit window().profileChanged();
        // Restored before the comparison, so a failure there cannot leave the shared profile at
        // 640. The dock still shows 640, because no new signal has been sent yet.
        profile.set_width(width);
        QCOMPARE(dock->findChild<QSpinBox*>("widthSpinner")->value(), 640);
        // The second signal brings the dock back to the real width.
        emit window().profileChanged();
    }

    void audioChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("checked");
        QTest::newRow("mono") << 1 << "actionChannels1";
        QTest::newRow("stereo") << 2 << "actionChannels2";
        QTest::newRow("5.1") << 6 << "actionChannels6";
        // No action stands for four channels, so the one checked before stays checked. That is the
        // six channel action, which audioChannels selects at the start of each row.
        QTest::newRow("four keeps the actions") << 4 << "actionChannels6";
    }

    void audioChannels()
    {
        QFETCH(int, channels);
        QFETCH(QString, checked);
        // Comes before the spy is made, so this change is not counted. In the row for 5.1 the next
        // call sets 6 once more, and one signal is still expected.
        window().setAudioChannels(6);
        QSignalSpy changed(&window(), &MainWindow::audioChannelsChanged);
        window().setAudioChannels(channels);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(mlt().audioChannels(), channels);
        QVERIFY(window().findChild<QAction*>(checked)->isChecked());
    }

    // Takes the user's way, by triggering the actions, and checks that the choice reaches both the
    // engine and the stored settings. Stereo is last and so remains in force.
    void storedChannelsComeFromTheSettings()
    {
        // trigger() flips a checkable action. Unchecked first, it ends up checked whatever the
        // previous slot left behind.
        window().findChild<QAction*>("actionChannels1")->setChecked(false);
        window().findChild<QAction*>("actionChannels1")->trigger();
        QCOMPARE(mlt().audioChannels(), 1);
        QCOMPARE(KadrionSettings::singleton().playerAudioChannels(), 1);
        window().findChild<QAction*>("actionChannels2")->setChecked(false);
        window().findChild<QAction*>("actionChannels2")->trigger();
        QCOMPARE(KadrionSettings::singleton().playerAudioChannels(), 2);
    }

    void previewScale_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("checked");
        QTest::newRow("none") << 0 << "actionPreviewNone";
        QTest::newRow("360") << 360 << "actionPreview360";
        QTest::newRow("540") << 540 << "actionPreview540";
        QTest::newRow("720") << 720 << "actionPreview720";
        // 480 has no action of its own, so None is checked instead of leaving the tick of the row
        // before.
        QTest::newRow("odd") << 480 << "actionPreviewNone";
    }

    void previewScale()
    {
        QFETCH(int, scale);
        QFETCH(QString, checked);
        window().setPreviewScale(scale);
        QVERIFY(window().findChild<QAction*>(checked)->isChecked());
    }

    void profileSignal()
    {
        QSignalSpy changed(&window(), &MainWindow::profileChanged);
        // This mode stays set: the producers that later slots build from mlt().profile() are made
        // for 720p.
        window().setProfile("atsc_720p_30");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(mlt().profile().width(), 1280);
    }

    // Making sources current

    void opensMedia_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("panel");
        // The panel column holds class names; opensMedia compares them with the reported name and
        // with the class of the widget on screen.
        QTest::newRow("video") << "video" << "AvformatProducerWidget";
        QTest::newRow("audio") << "audio" << "AvformatProducerWidget";
        QTest::newRow("still image") << "image" << "ImageProducerWidget";
    }

    // Follows one file from open() to the panel: a single producerOpened, the engine's producer,
    // the name of the panel, the widget itself and the actions that become available.
    void opensMedia()
    {
        QFETCH(QString, which);
        QFETCH(QString, panel);
        // Rows are built from fixed strings, and the paths are looked up here; anything other than
        // "video" or "audio" means the image.
        const QString path = which == "video" ? m_video : which == "audio" ? m_audio : m_image;
        // The spies must be connected before the file is opened, or they would miss the signals.
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        QSignalSpy failed(&window(), &MainWindow::openFailed);
        openFile(path);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toBool(), true);
        QCOMPARE(failed.count(), 0);
        // Checked before the properties are read, since the lines below use the pointer without
        // asking again.
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        QCOMPARE(QString::fromUtf8(mlt().producer()->get("resource")), path);
        QCOMPARE(window().currentSourcePanelName(), panel);
        QCOMPARE(window().propertiesTitle()->text(), QString("Properties"));
        // The panel of that kind shows the source's own producer.
        QWidget* shown = window().sourceArea()->widget();
        QVERIFY(shown);
        QCOMPARE(QString(shown->metaObject()->className()), panel);
        // The cast goes from the widget to another of its base classes and gives null if the panel
        // is not an AbstractProducerWidget.
        auto source = dynamic_cast<AbstractProducerWidget*>(shown);
        QVERIFY(source && source->producer());
        // Mlt::Producer is a thin wrapper, and two wrappers may hold the same producer. Comparing
        // get_producer() compares what they wrap and not the wrapper objects.
        QCOMPARE(source->producer()->get_producer(), mlt().producer()->get_producer());
        QVERIFY(window().findChild<QAction*>("actionSave")->isEnabled());
        QVERIFY(window().findChild<QAction*>("actionPaste")->isEnabled());
        // A clip gets its media hash on opening.
        QVERIFY(mlt().producer()->get("kadrion:hash"));
    }

    void failedOpenIsShownAndTheWindowGoesOn_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content stands for a file that is not created at all.
        QTest::newRow("missing file") << QByteArray();
        // The length is given because the data starts with a zero byte, at which the constructor
        // would otherwise stop and yield an empty array, turning this row into the one for a
        // missing file.
        QTest::newRow("garbage media") << QByteArray("\x00\x01 not a video at all", 22);
        QTest::newRow("broken project") << QByteArray("<mlt><producer id=\"a\"><property name=");
    }

    // Opens something unusable, expects one openFailed with the path and no producerOpened, then
    // opens a good file in the same window.
    void failedOpenIsShownAndTheWindowGoesOn()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        // The broken project gets the .mlt extension so that it is met as a project, the others
        // look like video files. The tag is a plain char pointer, so wrapping the literal in a
        // QByteArray makes this compare the text and not addresses.
        QString path = dir.filePath(QTest::currentDataTag() == QByteArray("broken project") ? "broken.mlt" : "bad.mp4");
        if (!content.isEmpty()) {
            // The file object ends with this block, which flushes and closes the file before it is
            // opened by the window.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QSignalSpy failed(&window(), &MainWindow::openFailed);
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        openFile(path);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), path);
        // The same spy is read again at the end, where its count of 1 belongs to the good file
        // alone.
        QCOMPARE(opened.count(), 0);
        QVERIFY(window().statusBar()->isVisible());
        QCOMPARE(window().statusBar()->currentMessage(), "Failed to open " + path);
        // The program goes on: a good file opens afterwards.
        openFile(m_video);
        QCOMPARE(opened.count(), 1);
    }

    void invalidProducerOnlyReports()
    {
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        // A null producer has no path to name, so the message ends after "Failed to open ".
        openProducer(nullptr);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(window().statusBar()->currentMessage(), QString("Failed to open "));
    }

    void generatorsChoosePanels_data()
    {
        // Columns are property values of a producer: the service, two resources and the note of
        // what a chain was made from. An empty cell means that the property is not set by the
        // test.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("resource1");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("panel");
        // Resource tests come before the service tests.
        QTest::newRow("dshow over avformat") << "avformat" << "dshow:video=cam" << "" << "" << "DirectShowVideoWidget";
        // The first resource looks like an ordinary file here; the second one alone decides.
        QTest::newRow("dshow in resource1") << "avformat" << "x.mp4" << "dshow:audio=mic" << "" << "DirectShowVideoWidget";
        QTest::newRow("v4l2 in resource1") << "avformat" << "x.mp4" << "video4linux2:/dev/video0" << ""
                                           << "Video4LinuxWidget";
        QTest::newRow("pulse") << "avformat" << "pulse:default" << "" << "" << "PulseAudioWidget";
        QTest::newRow("jack") << "avformat" << "jack:in" << "" << "" << "JackProducerWidget";
        QTest::newRow("alsa") << "avformat" << "alsa:hw0" << "" << "" << "AlsaWidget";
        QTest::newRow("avfoundation") << "avformat" << "avfoundation:0" << "" << "" << "AvfoundationProducerWidget";
        QTest::newRow("x11grab") << "avformat" << "x11grab::0.0" << "" << "" << "X11grabWidget";
        QTest::newRow("gdigrab") << "avformat" << "gdigrab:desktop" << "" << "" << "GDIgrabWidget";
        QTest::newRow("avformat-novalidate") << "avformat-novalidate" << "x.mp4" << "" << "" << "AvformatProducerWidget";
        // The service of a chain says nothing about its content, so the panel is chosen by the
        // kadrion:producer property.
        QTest::newRow("chain of a file") << "chain" << "x.mp4" << "" << "avformat" << "AvformatProducerWidget";
        QTest::newRow("pixbuf") << "pixbuf" << "x.png" << "" << "" << "ImageProducerWidget";
        QTest::newRow("qimage") << "qimage" << "x.png" << "" << "" << "ImageProducerWidget";
        QTest::newRow("decklink service") << "decklink" << "0" << "" << "" << "DecklinkProducerWidget";
        // The service names no generator, and the prefix of the resource is enough.
        QTest::newRow("decklink resource") << "consumer" << "decklink:0" << "" << "" << "DecklinkProducerWidget";
        QTest::newRow("color") << "color" << "red" << "" << "" << "ColorProducerWidget";
        QTest::newRow("noise") << "noise" << "" << "" << "" << "NoiseWidget";
        QTest::newRow("ising") << "frei0r.ising0r" << "" << "" << "" << "IsingWidget";
        QTest::newRow("lissajous") << "frei0r.lissajous0r" << "" << "" << "" << "LissajousWidget";
        QTest::newRow("plasma") << "frei0r.plasma" << "" << "" << "" << "PlasmaWidget";
        QTest::newRow("colour bars") << "frei0r.test_pat_B" << "" << "" << "" << "ColorBarsWidget";
        QTest::newRow("tone") << "tone" << "" << "" << "" << "ToneProducerWidget";
        QTest::newRow("count") << "count" << "" << "" << "" << "CountProducerWidget";
        QTest::newRow("blipflash") << "blipflash" << "" << "" << "" << "BlipProducerWidget";
        // An empty name means that there is no panel for this service.
        QTest::newRow("text has none") << "qtext" << "" << "" << "" << "";
        QTest::newRow("case matters") << "Color" << "" << "" << "" << "";
        // The prefix is compared with its case, so "PULSE:" is not taken for "pulse:".
        QTest::newRow("unknown") << "something" << "PULSE:x" << "" << "" << "";
    }

    // Asks just for the name of the panel and opens nothing, so the devices and plug-ins named in
    // the rows need not be on the machine.
    void generatorsChoosePanels()
    {
        QFETCH(QString, service);
        QFETCH(QString, resource);
        QFETCH(QString, resource1);
        QFETCH(QString, kind);
        QFETCH(QString, panel);
        // A colour producer can be made anywhere; its properties are then overwritten to pose as
        // the source of the row.
        Mlt::Producer producer(mlt().profile(), "color:blue");
        QVERIFY(producer.is_valid());
        producer.set("mlt_service", service.toUtf8().constData());
        // With an empty cell the resource of the colour producer remains. It matches none of the
        // capture prefixes, so the service decides.
        if (!resource.isEmpty())
            producer.set("resource", resource.toUtf8().constData());
        if (!resource1.isEmpty())
            producer.set("resource1", resource1.toUtf8().constData());
        if (!kind.isEmpty())
            producer.set("kadrion:producer", kind.toUtf8().constData());
        QCOMPARE(MainWindow::sourcePanelName(producer), panel);
    }

    // A folder among several paths stands for its files, in name order.
    void severalPathsOpenTheFolderFilesSorted()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // b is copied before a, so finding a.mp4 first comes from sorting and not from the order
        // of creation.
        for (const char* name : {"folder/b.mp4", "folder/a.mp4", "c.mp4"})
            QVERIFY(QFile::copy(m_video, dir.filePath(name)));
        // There is no helper for openMultiple, so the consumer is stopped by hand as in the
        // helpers.
        mlt().stop();
        window().openMultiple(QStringList{dir.filePath("folder"), dir.filePath("c.mp4")});
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        // The folder is expanded at its own place in the list, ahead of c.mp4, and its first file
        // by name becomes the current source.
        QCOMPARE(QFileInfo(QString::fromUtf8(mlt().producer()->get("resource"))).fileName(), QString("a.mp4"));
    }

    void openedGeneratorShowsItsSlot()
    {
        openProducer(new Mlt::Producer(mlt().profile(), "color:red"));
        QCOMPARE(window().currentSourcePanelName(), QString("ColorProducerWidget"));
        // Null clears the panel, and the reported name becomes empty with it.
        window().loadProducerWidget(nullptr);
        QCOMPARE(window().currentSourcePanelName(), QString());
    }

    // Captures opened from a project show their panel, those of other systems as unavailable.
    void openedCaptureShowsItsPanel_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("panelClass");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("ALSA") << "alsa:null" << "AlsaWidget" << false;
        QTest::newRow("Video4Linux") << "video4linux2:/dev/none" << "Video4LinuxWidget" << false;
        QTest::newRow("X11 screen") << "x11grab::0.0+0,0" << "X11grabWidget" << false;
        // The panel name of such a source is GDIgrabWidget in generatorsChoosePanels, while the
        // widget on screen is an X11grabWidget that reports the capture as unavailable.
        QTest::newRow("Windows screen") << "gdigrab:desktop?offset_x=0" << "X11grabWidget" << true;
        QTest::newRow("Windows camera") << "dshow:video=pnp-cam-a" << "AudioVideoDeviceWidget" << true;
        QTest::newRow("macOS camera") << "avfoundation:FaceTime:none" << "AudioVideoDeviceWidget" << true;
    }

    // Opens a posed capture and checks the class of the panel, and whether it tells the user that
    // the capture cannot be used here.
    void openedCaptureShowsItsPanel()
    {
        QFETCH(QString, resource);
        QFETCH(QString, panelClass);
        QFETCH(bool, unavailable);
        // Stands in for a capture that cannot open here, as a project keeps it.
        auto* producer = new Mlt::Producer(mlt().profile(), "color:black");
        // The real producer underneath is plain black, so no device is touched; the panel is
        // chosen by this text.
        producer->set("resource", resource.toUtf8().constData());
        producer->set("_kadrion:bgcapture", 1);
        openProducer(producer);
        QWidget* panel = window().sourceArea()->widget();
        QVERIFY(panel);
        QCOMPARE(QString(panel->metaObject()->className()), panelClass);
        // The device panel tells what is missing once its devices are listed.
        if (auto* devices = qobject_cast<AudioVideoDeviceWidget*>(panel))
            QTRY_VERIFY_WITH_TIMEOUT(!devices->isListing(), 12000);
        // Panels for captures of this system may lack the label, so a missing label counts the
        // same as a hidden one.
        auto* label = panel->findChild<QLabel*>("unavailableLabel");
        // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
        // false when a parent is not on screen.
        QCOMPARE(label && !label->isHidden(), unavailable);
        if (unavailable)
            QVERIFY(label->text().contains(resource));
    }

    void hideProducerSwapsInTheHiddenColour()
    {
        openFile(m_video);
        window().hideProducer();
        QVERIFY(mlt().producer());
        QCOMPARE(QString(mlt().producer()->get("resource")), QString("_hide"));
        QVERIFY(!window().sourceArea()->widget());
        QCOMPARE(window().currentSourcePanelName(), QString());
    }

    void openCutSeeksToTheInPoint()
    {
        auto producer = new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData());
        // The cut runs from frame 10 to 40. After opening, the position must be 10, the start of
        // the cut, and not 0, the start of the file.
        producer->set_in_and_out(10, 40);
        openCut(producer);
        QVERIFY(mlt().producer());
        QCOMPARE(mlt().producer()->get_in(), 10);
        QCOMPARE(mlt().producer()->position(), mlt().producer()->get_in());
    }

    // Modification tracking

    void cutChangeMarksModifiedWithoutPlaylistOrTimeline()
    {
        // Starts from an unmodified window, so the mark found below was set by this slot.
        window().setWindowModified(false);
        openFile(m_video);
        const QDateTime before = window().sourceUpdatedAt();
        // The two times are compared strictly and have millisecond resolution; without the pause
        // both could be equal.
        QTest::qWait(5);
        window().onCutModified();
        QVERIFY(window().isWindowModified());
        QVERIFY(window().sourceUpdatedAt() > before);
        window().resetSourceUpdated();
        // The reset value is the epoch, which is older than any real change.
        QCOMPARE(window().sourceUpdatedAt(), QDateTime::fromSecsSinceEpoch(0));
        window().setWindowModified(false);
    }

    void clipboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("moves");
        // The text counts as a clip if it starts like an MLT document, with a space after the
        // tag's name; the last row lacks that space.
        QTest::newRow("clip xml") << "<mlt LC_NUMERIC=\"C\"><producer/></mlt>" << true;
        // Also an MLT document, but the property marks it as a set of copied filters, which must
        // not be taken for a clip.
        QTest::newRow("filter set") << "<mlt ><producer><property name=\"kadrion:filtersClipboard\">1</property>"
                                       "</producer></mlt>"
                                    << false;
        QTest::newRow("plain text") << "hello" << false;
        QTest::newRow("needs the space") << "<mlt>" << false;
    }

    void clipboard()
    {
        QFETCH(QString, text);
        QFETCH(bool, moves);
        // Plain text does not move the time, as the "hello" row shows, so each row starts from a
        // neutral clipboard whatever the previous one left.
        QApplication::clipboard()->setText("reset");
        const QDateTime before = window().clipboardUpdatedAt();
        // Gives the clock time to advance, as the check at the end asks for a strictly later time.
        QTest::qWait(5);
        QApplication::clipboard()->setText(text);
        QCoreApplication::processEvents();
        // The handler is called directly as well, so the result does not depend on the platform
        // delivering the clipboard's change signal.
        window().onClipboardChanged();
        // One comparison serves both cases: later for a clip, unchanged for other text.
        QCOMPARE(window().clipboardUpdatedAt() > before, moves);
    }

    // Title bar

    void titleBar()
    {
        QCOMPARE(window().menuBar()->height(), 32);
        // The menu bar of the window acts as its title bar, and the frameless helper must know it
        // as such.
        QCOMPARE(window().framelessHelper()->titleBar(), window().menuBar());
        auto exportButton = window().findChild<QPushButton*>("titleExportButton");
        QVERIFY(exportButton);
        QCOMPARE(exportButton->text(), QString("Export"));
        QCOMPARE(exportButton->size(), QSize(84, 24));
        auto name = window().findChild<QLabel*>("titleNameLabel");
        QCOMPARE(name->text(), QCoreApplication::applicationName());
        QCOMPARE(window().minimizeButton()->toolTip(), QString("Minimize"));
        QCOMPARE(window().closeButton()->toolTip(), QString("Close"));

        // Called directly, because the test checks the button and need not really maximize the
        // window. The button offers the opposite of the present state, so a maximized window shows
        // Restore.
        window().maximizedChanged(true);
        QCOMPARE(window().maximizeButton()->property("type").toString(), QString("restore"));
        QCOMPARE(window().maximizeButton()->toolTip(), QString("Restore"));
        // Back to the normal state, for this check and for the slots that follow.
        window().maximizedChanged(false);
        QCOMPARE(window().maximizeButton()->property("type").toString(), QString("maxsize"));
        QCOMPARE(window().maximizeButton()->toolTip(), QString("Maximize"));
    }

    void titleButtonHoverIcons()
    {
        QPushButton* button = window().maximizeButton();
        // The icon depends on this state, and the pictures compared below are those of a window
        // that is not maximized.
        window().maximizedChanged(false);
        QEvent enter(QEvent::HoverEnter);
        // The event goes straight into the filter, so no real pointer is needed.
        window().eventFilter(button, &enter);
        const QImage hovered = button->icon().pixmap(24).toImage();
        // The picture file is scaled and converted to the format of the hovered icon first, since
        // images in different formats may compare as unequal though they look the same.
        QCOMPARE(hovered, QImage(":/icons/dark/32x32/max_hover.png").scaled(24, 24, Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation)
                              .convertToFormat(hovered.format()));
        QEvent leave(QEvent::HoverLeave);
        window().eventFilter(button, &leave);
        QCOMPARE(button->icon().pixmap(24).toImage(), QIcon(":/icons/dark/32x32/max.png").pixmap(24).toImage());
    }

    void shiftEscapeGoesToThePlayer()
    {
        QKeyEvent shiftEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
        // A true result means that the filter has consumed the key. Plain Escape must return
        // false, so that it still reaches the widget it was meant for.
        QVERIFY(window().eventFilter(&window(), &shiftEscape));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(!window().eventFilter(&window(), &escape));
    }

    void statusMessageIsOnScreen()
    {
        window().showStatusMessage("Failed to open somewhere.mp4", 2);
        // The bar has to be visible as well, because a message set on a hidden status bar would go
        // unseen.
        QVERIFY(window().statusBar()->isVisible());
        QCOMPARE(window().statusBar()->currentMessage(), QString("Failed to open somewhere.mp4"));
        // QML views and jobs say theirs through the window as well.
        QmlApplication::singleton().showStatusMessage("From a view", 2);
        QCOMPARE(window().statusBar()->currentMessage(), QString("From a view"));
    }

private:
    // formActions demands that these are gone. Their rows stay in kActions, so an action that
    // returns is noticed.
    const QStringList m_removedBySettingsMenu = {"actionJack", "actionDrawingDirectX", "actionDrawingSoftware"};
    // Their check state at start depends on stored settings, so formActions skips that one
    // comparison; the other columns of their rows still apply.
    const QStringList m_checkedFromSettings = {
        "actionRealtime",      "actionProgressive",     "actionScrubAudio",      "actionPreviewNone",
        "actionPreview360",    "actionPreview540",      "actionPreview720",      "actionOneField",
        "actionLinearBlend",   "actionYadifTemporal",   "actionYadifSpatial",    "actionNearest",
        "actionBilinear",      "actionBicubic",         "actionHyper",           "actionGammaSRGB",
        "actionGammaRec709",   "actionSystemTheme",     "actionFusionDark",      "actionFusionLight",
        "actionDrawingAutomatic", "actionDrawingOpenGL", "actionExternalNone",   "actionProfileAutomatic",
        "actionClearRecentOnExit", "actionUseProxy",    "actionProxyUseProjectFolder", "actionProxyUseHardware",
        "actionShowTitleBars", "actionShowToolbar",     "actionShowSmallIcons",  "actionShowTextUnderIcons"};
    // The members of the exclusive layout group; which of them is checked is left to
    // stateAfterConstruction.
    const QStringList m_layoutPresets = {"actionLayoutLogging", "actionLayoutEditing", "actionLayoutEffects",
                                         "actionLayoutColor",   "actionLayoutAudio",   "actionLayoutPlayer"};
};

// Creates the QApplication that widgets need and runs the slots. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
