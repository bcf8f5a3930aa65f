/*
 * Checks what the settings menus offer, what a choice stores and what a fresh window restores from
 * stored settings. The test slots act on one MainWindow shared by the whole run, so stored
 * settings and checked entries carry over from slot to slot, and Qt Test runs the slots in the
 * order they are declared. Restoring needs a new window for each set of settings, so probe()
 * starts this same executable again with an environment variable that makes main() branch into
 * runProbe(). That child prints key=value lines, which the parent parses into a map and compares
 * row by row.
 */
#include <QtTest>
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;

namespace {

// The value of the first variable is the data folder and also selects child mode; the second
// counts by its presence, whatever its value.
const char kProbeEnv[] = "SETTINGSMENU_PROBE_APPDATA";
const char kClearRecentEnv[] = "SETTINGSMENU_PROBE_CLEAR_RECENT";

// Three results stay distinguishable in the probe output: "absent" for a null group, "none" for a
// group with nothing checked, and otherwise the data text, which may itself be empty.
QString checkedData(QActionGroup* group)
{
    if (!group)
        return QStringLiteral("absent");
    QAction* checked = group->checkedAction();
    return checked ? checked->data().toString() : QStringLiteral("none");
}

// The first checked entry in list order wins. The pointers are used without a null check, so the
// list must hold existing actions.
QString checkedName(const QList<QAction*>& actions)
{
    for (QAction* action : actions) {
        if (action->isChecked())
            return action->objectName();
    }
    return QStringLiteral("none");
}

QString onOff(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

// Child mode: builds the window on the stored settings of a data folder and
// prints what its settings menus show, one "key=value" a line.
int runProbe(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    // Set before the window is built, so the property is already there for anything that reads it
    // during construction.
    if (qEnvironmentVariableIsSet(kClearRecentEnv))
        app.setProperty("clearRecent", true);
    // The data folder and the headless engine must be chosen before the first
    // MainWindow::singleton() call, because that call builds the window from the stored settings.
    KadrionSettings::setAppDataForSession(folder);
    Mlt::Controller::useHeadless();
    MainWindow& window = MainWindow::singleton();
    auto find = [&window](const char* name) { return window.findChild<QAction*>(name); };
    auto menu = [&window](const char* name) { return window.findChild<QMenu*>(name); };

    QStringList lines;
    lines << "language=" + checkedData(window.languagesGroup());
    lines << "theme=" + checkedName({find("actionSystemTheme"), find("actionFusionDark"), find("actionFusionLight")});
    QList<QAction*> drawing;
    for (const char* name : {"actionDrawingAutomatic", "actionDrawingOpenGL", "actionDrawingDirectX",
                             "actionDrawingSoftware"}) {
        // The choices differ by platform, so a missing action is skipped here; checkedName() and
        // the loop below dereference every entry.
        if (QAction* action = find(name))
            drawing << action;
    }
    QStringList offered;
    // Cuts the 13 characters of "actionDrawing" off each name, so "actionDrawingOpenGL" is
    // reported as "OpenGL".
    for (QAction* action : drawing)
        offered << action->objectName().mid(int(strlen("actionDrawing")));
    // The menu decides, not the actions: without the menu both drawing lines read "absent",
    // whatever actions were found above.
    lines << "drawing=" + (menu("menuDrawingMethod") ? checkedName(drawing) : QStringLiteral("absent"));
    lines << "drawingOffered=" + (menu("menuDrawingMethod") ? offered.join(',') : QStringLiteral("absent"));
    lines << "gamma=" + QString(menu("menuGamma") ? "present" : "absent");
    lines << "external=" + QString(menu("menuExternal") ? "present" : "absent");
    lines << "jack=" + QString(find("actionJack") ? "present" : "absent");
    QAction* clearRecent = find("actionClearRecentOnExit");
    // Gives "on" or "off", followed by " hidden" when the entry is not visible, as in "off
    // hidden".
    lines << "clearRecent=" + onOff(clearRecent->isChecked()) + (clearRecent->isVisible() ? "" : " hidden");
    // The stored value is printed apart from the check mark because the two can differ: the
    // clear-recent option leaves the entry "off hidden" while the setting is stored as on.
    lines << "storedClearRecent=" + onOff(KadrionSettings::singleton().clearRecent());
    lines << "recent=" + KadrionSettings::singleton().recent().join(',');
    lines << "proxy=" + onOff(find("actionUseProxy")->isChecked()) + ','
                 + onOff(find("actionProxyUseProjectFolder")->isChecked()) + ','
                 + onOff(find("actionProxyUseHardware")->isChecked());
    lines << "profile=" + checkedData(window.profileGroup());
    QStringList shown;
    // A submenu is listed by the object name of its QMenu, since the action that opens it is not
    // the object the tests look up by name. Separators and hidden entries are left out.
    for (QAction* action : menu("menuSettings")->actions()) {
        if (action->isVisible() && !action->isSeparator())
            shown << (action->menu() ? action->menu()->objectName() : action->objectName());
    }
    lines << "settingsMenu=" + shown.join(',');
    std::printf("%s\n", qPrintable(lines.join('\n')));
    // The process ends through _Exit, which runs no destructors or exit handlers and need not
    // flush stdio, so without this the buffered text could be lost on its way to the parent's
    // pipe.
    std::fflush(stdout);
    // The engine's threads and plug-ins need no orderly end here.
    std::_Exit(0);
}

} // namespace

// The Settings and View menu choices: their groups and action data, what a
// choice stores, and what a new window checks from the stored settings.
class TestSettingsMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;

    // Every slot gets the same window, so a choice made in one slot is still in force in the next.
    MainWindow& window() { return MainWindow::singleton(); }
    // Searches the whole tree of children by object name and gives null when there is no such
    // action; several tests rely on that null to prove an entry is missing.
    QAction* action(const char* name) { return window().findChild<QAction*>(name); }

    // Triggers a layout entry and lets its delayed effects run. A failed QVERIFY returns from this
    // helper alone; the calling slot carries on.
    void switchLayout(const char* preset)
    {
        QVERIFY(action(preset));
        action(preset)->trigger();
        // Five rounds of at least 10 ms each, about 50 ms in all, so that queued events and short
        // timers started by the switch get their turn.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    // Counts boxes that are on screen. A box that was closed but not yet deleted is still a child
    // of the window, hence the visibility test.
    QList<QMessageBox*> shownBoxes()
    {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : window().findChildren<QMessageBox*>()) {
            if (box->isVisible())
                shown << box;
        }
        return shown;
    }

    // A folder where the file should be: no user, root included, can write it.
    static void makeUnwritable(const QString& file)
    {
        // The removal fails if there is no file, so the settings must have been written at least
        // once before this is called.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    }

    // Starts this test program as a probe on a data folder holding the settings.
    QMap<QString, QMap<QString, QString>> m_probed;

    // One probe per distinct set of stored settings.
    QMap<QString, QString> probeOnce(const QVariantMap& stored, bool clearRecentOption)
    {
        // The printed form of the settings and the flag serves as the cache key. QVariantMap is
        // sorted by key, so equal settings print equally: the seven rows with no stored settings
        // and no option share one child process.
        QString id;
        QDebug(&id) << stored << clearRecentOption;
        // An empty result from a failed probe is cached too, so further rows with the same
        // settings fail at once instead of waiting for another timeout.
        if (!m_probed.contains(id))
            m_probed.insert(id, probe(stored, clearRecentOption));
        return m_probed.value(id);
    }

    // Writes the settings to a temporary folder, runs the child on it and returns the printed
    // pairs. The map is empty if the folder could not be made or the child did not finish in time.
    // The folder is deleted on return, after the child has ended.
    QMap<QString, QString> probe(const QVariantMap& stored, bool clearRecentOption = false)
    {
        QMap<QString, QString> shown;
        QTemporaryDir folder;
        if (!folder.isValid())
            return shown;
        {
            // The inner scope matters: the QSettings destructor writes the file, and that must
            // happen before the child starts reading it.
            QSettings ini(folder.filePath("qovra.ini"), QSettings::IniFormat);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                ini.setValue(it.key(), it.value());
        }
        QProcess child;
        // Starts from the parent's environment so the child keeps the same display and library
        // setup, then adds the probe variables for the child alone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kProbeEnv, folder.path());
        if (clearRecentOption)
            env.insert(kClearRecentEnv, "1");
        child.setProcessEnvironment(env);
        // Keeps what the child writes to standard error out of the text parsed below.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        // No arguments are passed on, so test names or options given to this run do not reach the
        // child.
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        // Allows one minute. The wait also returns false when the program could not be started.
        // After kill() the second wait lets the process end before its QProcess object is
        // destroyed.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return shown;
        }
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
        for (const QString& line : lines) {
            const int equals = line.indexOf('=');
            // Requires a key before the first '=' and skips lines starting with '[', so other
            // output on the same stream is not taken for a result. Later '=' signs stay in the
            // value, and "recent=" yields a present key with an empty value.
            if (equals > 0 && !line.startsWith('['))
                shown.insert(line.left(equals), line.mid(equals + 1));
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        // The folder must exist and be set for the session before window() is first called, so the
        // test works on its own settings and not the user's. The window is shown because later
        // slots check that it is still visible.
        QVERIFY(m_appData.isValid());
        KadrionSettings::setAppDataForSession(m_appData.path());
        Mlt::Controller::useHeadless();
        window().show();
    }

    void cleanupTestCase()
    {
        mlt().stop();
    }

    void choiceGroups()
    {
        QActionGroup* profiles = window().profileGroup();
        QVERIFY(profiles && profiles->isExclusive());
        QCOMPARE(profiles->actions().first(), action("actionProfileAutomatic"));
        QCOMPARE(profiles->actions().first()->data(), QVariant(QString()));

        // One screen and no DeckLink card: no External Monitor menu, None alone.
        QActionGroup* external = window().externalGroup();
        QVERIFY(external);
        // Comparing whole lists checks the order as well and fails if an extra entry appears.
        QCOMPARE(external->actions(), QList<QAction*>({action("actionExternalNone")}));
        QCOMPARE(external->actions().first()->data(), QVariant(QString()));
        QVERIFY(!window().findChild<QMenu*>("menuExternal"));
        QVERIFY(!window().keyerGroup());
        QVERIFY(!window().keyerMenu());

        QActionGroup* preview = window().previewScaleGroup();
        QVERIFY(preview && preview->isExclusive());
        QCOMPARE(preview->actions(), QList<QAction*>({action("actionPreviewNone"), action("actionPreview360"),
                                                      action("actionPreview540"), action("actionPreview720")}));
        // One member stands for each group here; the name is passed as the message so a failure
        // tells which group is wrong.
        for (const char* name : {"actionChannels1", "actionOneField", "actionNearest", "actionSystemTheme"}) {
            QVERIFY2(action(name)->actionGroup() && action(name)->actionGroup()->isExclusive(), name);
        }
        QCOMPARE(action("actionChannels1")->actionGroup()->actions().size(), 3);
        QCOMPARE(action("actionOneField")->actionGroup()->actions().size(), 2);
        // This action exists but is hidden and belongs to no group, so it is not part of the count
        // of two above.
        QVERIFY(!action("actionYadifTemporal")->actionGroup());
        QVERIFY(!action("actionYadifTemporal")->isVisible());
        QCOMPARE(action("actionNearest")->actionGroup()->actions().size(), 4);
        QVERIFY(window().customLayoutGroup());
    }

    void languages()
    {
        QActionGroup* languages = window().languagesGroup();
        QVERIFY(languages && languages->isExclusive());
        const QList<QAction*> actions = languages->actions();
        QCOMPARE(actions.size(), 35);
        QStringList codes;
        for (QAction* language : actions) {
            codes << language->data().toString();
            QVERIFY(language->isCheckable());
        }
        // The order follows the language names, not the codes: "zh_CN" comes after "ca" because
        // Chinese follows Catalan, and "nl" after "da" because Dutch follows Danish. The text
        // checks below use the same positions, so 1 is "zh_CN" and 6 is "en_GB".
        QCOMPARE(codes.mid(0, 9), QStringList({"ca", "zh_CN", "zh_TW", "cs", "da", "nl", "en_GB", "en_US", "et"}));
        QCOMPARE(codes.last(), QString("uk"));
        QCOMPARE(actions.at(1)->text(), QLocale::languageToString(QLocale::Chinese) + " (China)");
        QCOMPARE(actions.at(6)->text(), QString("English (Great Britain)"));
        QCOMPARE(actions.at(24)->text(), QString("Portuguese (Brazil)"));
        QCOMPARE(actions.at(0)->text(), QString("Catalan"));
        auto menu = window().findChild<QMenu*>("menuLanguage");
        // The menu must hold the group's actions in the same order and nothing else, not even a
        // separator.
        QCOMPARE(menu->actions(), actions);
    }

    void drawingMethodsOfThisPlatform()
    {
        // Only what the platform has: no ANGLE, no bundled software OpenGL.
        QVERIFY(!action("actionDrawingDirectX"));
        QVERIFY(!action("actionDrawingSoftware"));
        QCOMPARE(action("actionDrawingAutomatic")->data().toInt(), 0);
        // The action carries the number of the Qt attribute, which is also what gets stored under
        // "opengl"; a restored 15 therefore checks this entry.
        QCOMPARE(action("actionDrawingOpenGL")->data().toInt(), int(Qt::AA_UseDesktopOpenGL));
        QVERIFY(action("actionDrawingOpenGL")->actionGroup()->isExclusive());
    }

    // Each switch is stored at once and asks for the restart; No keeps the program running.
    void switchesStoreAndAskForTheRestart_data()
    {
        // An entry is either the object name of an action or "language:" followed by a code,
        // because language actions are found by their data.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("question");
        const QString theme = QString("You must restart %1 to switch to the new theme.\nDo you want to restart now?")
                                  .arg(QCoreApplication::applicationName());
        QTest::newRow("language") << "language:de" << "language" << "de"
                                  << "You must restart Qovra to switch to the new language.\nDo you want to restart now?";
        QTest::newRow("dark theme") << "actionFusionDark" << "theme" << "dark" << theme;
        QTest::newRow("light theme") << "actionFusionLight" << "theme" << "light" << theme;
        QTest::newRow("system theme") << "actionSystemTheme" << "theme" << "system" << theme;
        QTest::newRow("display method") << "actionDrawingOpenGL" << "opengl" << QString::number(Qt::AA_UseDesktopOpenGL)
                                        << "You must restart Qovra to change the display method.\nDo you want to "
                                           "restart now?";
    }

    void switchesStoreAndAskForTheRestart()
    {
        QFETCH(QString, entry);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, question);
        QAction* chosen = nullptr;
        if (entry.startsWith("language:")) {
            for (QAction* language : window().languagesGroup()->actions()) {
                // "language:" has 9 characters, so mid(9) turns "language:de" into "de".
                if (language->data().toString() == entry.mid(9))
                    chosen = language;
            }
        } else {
            chosen = action(entry.toLatin1().constData());
        }
        QVERIFY(chosen);
        // Must be in place before the trigger, since the question is put and answered while
        // trigger() is still running.
        TestSupport::ModalAnswers answers({QMessageBox::No});
        chosen->trigger();
        QCOMPARE(answers.texts, QStringList({question}));
        // An exit code of 0 and a visible window show that declining started no restart.
        QCOMPARE(window().exitCode(), 0);
        QVERIFY(window().isVisible());
        // Brings pending changes into the file before a separate QSettings object reads them back.
        KadrionSettings::singleton().sync();
        QCOMPARE(QSettings(m_appData.filePath("qovra.ini"), QSettings::IniFormat).value(key).toString(), stored);
    }

    void gpuQuestionDeclinedKeepsTheFormerChoice_data()
    {
        // "checked" is the state the user asks for, so each row starts from its opposite.
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("question");
        QTest::newRow("enable") << true << "GPU effects are experimental";
        QTest::newRow("disable") << false << "Qovra must restart to disable GPU effects.";
    }

    void gpuQuestionDeclinedKeepsTheFormerChoice()
    {
        QFETCH(bool, checked);
        QFETCH(QString, question);
        QAction* gpu = action("actionGPU");
        // setChecked() does not emit triggered(), so preparing the former state does not itself
        // count as a user's choice.
        gpu->setChecked(!checked);
        TestSupport::ModalAnswers answers({QMessageBox::No});
        // trigger() flips a checkable action before its slot runs. In the "enable" row the entry
        // goes from off to on, the question is declined, and it must be off again afterwards.
        gpu->trigger();
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.first().startsWith(question), qPrintable(answers.texts.first()));
        QCOMPARE(gpu->isChecked(), !checked);
        QCOMPARE(window().exitCode(), 0);
    }

    void hiddenSettings()
    {
        QVERIFY(!action("actionJack"));
        for (const char* name : {"actionRealtime", "actionProgressive", "actionSync", "actionScrubAudio"})
            QVERIFY2(!action(name)->isVisible(), name);
        for (const char* name : {"menuPreviewScaling", "menuDeinterlacer", "menuDrawingMethod", "menuInterpolation",
                                 "menuData_Directory", "menuAudioChannels", "menuProfile", "menuProxy", "menuTheme"}) {
            // A menu's own entry is its menuAction(), so that is what must be hidden; the QMenu
            // itself must still exist.
            auto menu = window().findChild<QMenu*>(name);
            QVERIFY2(menu && !menu->menuAction()->isVisible(), name);
        }
        // The hidden entries keep their groups and slots.
        QVERIFY(action("actionPreview540")->actionGroup());
    }

    // External monitor choices store "player/external"; an external output
    // with no stored mode switches to HD 720p 50 and turns off what cannot
    // follow it. Without a DeckLink card the engine's null consumer stands in
    // for the external output (any entry that is no screen index is one).
    void externalChoicesStore()
    {
        KadrionSettings& s = KadrionSettings::singleton();
        // An empty mode is the precondition for the switch to 720p, and the scale of 540 gives a
        // known value to look for once the external output is left.
        s.setPlayerProfile(QString());
        s.setPlayerPreviewScale(540);
        // A local action stands in for the missing menu entry and is passed straight to the slot.
        // It has no parent, so the window does not own it and it ends with this function.
        QAction deckLink("External output", nullptr);
        deckLink.setCheckable(true);
        deckLink.setData("null");
        mlt().stop();
        window().onExternalTriggered(&deckLink);
        QCOMPARE(s.playerExternal(), QString("null"));
        QCOMPARE(s.playerProfile(), QString("atsc_720p_50"));
        QCOMPARE(checkedData(window().profileGroup()), QString("atsc_720p_50"));
        QCOMPARE(window().profileGroup()->checkedAction()->text(), QString("HD 720p 50 fps"));
        // The first profile entry is Automatic, as choiceGroups() checks; it must not be
        // selectable while the external output is in use.
        QVERIFY(!window().profileGroup()->actions().first()->isEnabled());
        QVERIFY(!window().previewScaleGroup()->isEnabled());
        QVERIFY(action("actionPreviewNone")->isChecked());
        // The video widget may be null, in which case the settings checks above have to do.
        if (QWidget* video = mlt().videoWidget())
            QCOMPARE(video->property("mlt_service").toString(), QString("null"));

        mlt().stop();
        // Going back to None stores an empty string, enables both groups again and checks the 540
        // set at the start, so the forced "none" scale was temporary.
        action("actionExternalNone")->trigger();
        QCOMPARE(s.playerExternal(), QString());
        QVERIFY(window().profileGroup()->actions().first()->isEnabled());
        QVERIFY(window().previewScaleGroup()->isEnabled());
        QVERIFY(action("actionPreview540")->isChecked());
        // An invalid value means the dynamic property is no longer set on the widget, which
        // differs from an empty service name.
        if (QWidget* video = mlt().videoWidget())
            QVERIFY(!video->property("mlt_service").isValid());
    }

    void keyerChoiceStores()
    {
        // There is no keyer menu without a card, so a local action carrying the mode as its data
        // is handed to the slot.
        QAction internal("Internal", nullptr);
        internal.setData(1);
        mlt().stop();
        window().onKeyerTriggered(&internal);
        QCOMPARE(KadrionSettings::singleton().playerKeyerMode(), 1);
        if (QWidget* video = mlt().videoWidget())
            QCOMPARE(video->property("keyer").toInt(), 1);
    }

    // What a new window checks from stored settings.
    void restoredFromSettings_data()
    {
        // "key" names one line of the probe output and "shown" its exact value;
        // "clearRecentOption" sets the second environment variable for the child.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("clearRecentOption");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        const QVariantMap none;
        QTest::newRow("language pt is Brazil") << QVariantMap{{"language", "pt"}} << false << "language" << "pt_BR";
        QTest::newRow("language en_GB") << QVariantMap{{"language", "en_GB"}} << false << "language" << "en_GB";
        // "none" is what checkedData() gives when the group exists but the stored code matches no
        // entry.
        QTest::newRow("unknown language") << QVariantMap{{"language", "xx"}} << false << "language" << "none";
        QTest::newRow("empty language") << QVariantMap{{"language", ""}} << false << "language" << "none";
        QTest::newRow("default theme") << none << false << "theme" << "actionFusionDark";
        QTest::newRow("light theme") << QVariantMap{{"theme", "light"}} << false << "theme" << "actionFusionLight";
        // An unknown stored theme checks the system entry, whereas no stored theme at all checks
        // Fusion dark.
        QTest::newRow("other theme") << QVariantMap{{"theme", "fancy"}} << false << "theme" << "actionSystemTheme";
        QTest::newRow("default drawing") << none << false << "drawing" << "actionDrawingAutomatic";
        QTest::newRow("OpenGL drawing") << QVariantMap{{"opengl", 15}} << false << "drawing" << "actionDrawingOpenGL";
        // 17 is the number of Qt::AA_UseSoftwareOpenGL. That choice is not offered here, so the
        // stored number matches no entry and Automatic is checked.
        QTest::newRow("software drawing") << QVariantMap{{"opengl", 17}} << false << "drawing"
                                          << "actionDrawingAutomatic";
        QTest::newRow("drawing choices") << none << false << "drawingOffered" << "Automatic,OpenGL";
        QTest::newRow("CPU has no gamma") << none << false << "gamma" << "absent";
        QTest::newRow("GPU has gamma") << QVariantMap{{"player/gpu", true}} << false << "gamma" << "present";
        QTest::newRow("GPU has no drawing") << QVariantMap{{"player/gpu", true}} << false << "drawing" << "absent";
        QTest::newRow("no JACK") << none << false << "jack" << "absent";
        QTest::newRow("clear recent stored") << QVariantMap{{"clearRecent", true}, {"recent", QStringList{"/a.mlt"}}}
                                             << false << "clearRecent" << "on";
        QTest::newRow("clear recent keeps the list")
            << QVariantMap{{"clearRecent", true}, {"recent", QStringList{"/a.mlt"}}} << false << "recent" << "/a.mlt";
        QTest::newRow("clear recent option hides")
            << QVariantMap{{"recent", QStringList{"/a.mlt"}}} << true << "clearRecent" << "off hidden";
        // The expected value is empty, but the key must still have been printed.
        QTest::newRow("clear recent option empties")
            << QVariantMap{{"recent", QStringList{"/a.mlt"}}} << true << "recent" << "";
        QTest::newRow("clear recent option stores") << none << true << "storedClearRecent" << "on";
        // The three values are enabled, project folder and hardware, in the order runProbe()
        // prints them. The next row stores the opposite of each default, so a setting that was
        // ignored would show.
        QTest::newRow("proxy defaults") << none << false << "proxy" << "off,on,off";
        QTest::newRow("proxy stored")
            << QVariantMap{{"proxy/enabled", true}, {"proxy/useProjectFolder", false}, {"proxy/useHardware", true}}
            << false << "proxy" << "on,off,on";
        QTest::newRow("video mode") << QVariantMap{{"player/profile", "dv_pal"}} << false << "profile" << "dv_pal";
        // The visible side of hiddenSettings(): any entry that appears, disappears or moves in
        // this menu changes the joined text.
        QTest::newRow("settings menu shows")
            << none << false << "settingsMenu" << "menuLanguage,actionClearRecentOnExit";
    }

    void restoredFromSettings()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, clearRecentOption);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        const QMap<QString, QString> seen = probeOnce(stored, clearRecentOption);
        // Tells a missing line, as after a timed-out child, from a line with an empty value,
        // because value() returns an empty string for both. The message lists the keys that did
        // arrive.
        QVERIFY2(seen.contains(key), qPrintable(QStringList(seen.keys()).join(',')));
        QCOMPARE(seen.value(key), shown);
    }

    // A settings store the program cannot write is told to the user and the
    // log, once a run, instead of losing the changes at exit without a word.
    // Last: the store stays failed for the rest of the run.
    void failedWriteIsToldOnceARun()
    {
        const QString file = KadrionSettings::singleton().fileName();
        QCOMPARE(file, KadrionSettings::iniFileOf(m_appData.path()));
        TestSupport::LogRecorder log;
        // No answers are prepared because no modal question may come up; the texts and the
        // unexpected count are checked at the end.
        TestSupport::ModalAnswers answers({});

        // A store that takes the write says nothing.
        switchLayout("actionLayoutLogging");
        // Also proves that the file exists, which makeUnwritable() needs in order to remove it.
        QVERIFY(QFileInfo(file).isFile());
        // A negative check: no box may come.
        QTest::qWait(200);
        QCOMPARE(shownBoxes().size(), 0);

        makeUnwritable(file);
        switchLayout("actionLayoutEditing");
        // Polls for a while instead of checking once, as the box need not be up yet when
        // switchLayout() returns.
        QTRY_COMPARE(shownBoxes().size(), 1);
        QMessageBox* box = shownBoxes().first();
        QCOMPARE(box->text(), QStringLiteral("%1 could not save its settings to %2.\n"
                                             "Changes to the settings will be lost when it closes.")
                                  .arg(QCoreApplication::applicationName(), file));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY2(log.contains("settings could not be written to \"" + file + "\""),
                 qPrintable(log.messages().join('\n')));
        // It waits for the user without holding up the window.
        QVERIFY(!box->isModal());
        // A QPointer turns null when its object is deleted, so the wait below checks that closing
        // destroys the box and does not merely hide it.
        QPointer<QMessageBox> closed(box);
        QTest::mouseClick(static_cast<QWidget*>(box->button(QMessageBox::Ok)), Qt::LeftButton);
        QTRY_VERIFY(!closed);

        // More changes, through the layouts and a plain setting, tell no more.
        switchLayout("actionLayoutEffects");
        // Storing the opposite of the current value guarantees a real change, so there is
        // something to write.
        KadrionSettings::singleton().setTimelineSnap(!KadrionSettings::singleton().timelineSnap());
        // Forces the write now and confirms that it still fails; otherwise the silence checked
        // next would prove nothing.
        QVERIFY(!KadrionSettings::singleton().sync());
        // A negative check: no second box may come.
        QTest::qWait(300);
        QCOMPARE(shownBoxes().size(), 0);
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(answers.unexpected, 0);
        // The recorder has run since before the first write, so one match means one log line for
        // all the failed attempts together.
        QCOMPARE(log.messages().filter("settings could not be written").size(), 1);
        // The path is a folder by now, so it has to be removed as one.
        QVERIFY(QDir(file).removeRecursively());
    }
};

int main(int argc, char** argv)
{
    // Checked before any QApplication exists, because runProbe() creates its own and a process may
    // have just one. A child never reaches qExec(), so it cannot start further probes.
    const QString probeFolder = qEnvironmentVariable(kProbeEnv);
    if (!probeFolder.isEmpty())
        return runProbe(argc, argv, probeFolder);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSettingsMenu test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsmenu.moc"
