/*
 * Fills the settings menu at startup and stores what the user picks in it. setupSettingsMenu gives
 * the entries their values, groups them into exclusive choices, checks the stored ones and finally
 * hides the menus that are not offered. Entries that do not apply are deleted and their ui
 * pointers set to null, so later code has to test those pointers. Much of it relies on a Qt rule:
 * setChecked emits toggled but not triggered, so restoring a check mark runs only the toggled
 * slots.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include "docks/encodedock.h"

#include <QActionGroup>
#include <QApplication>
#include <QLocale>
#include <QMenu>

#include "logger.h"
#include "proxymanager.h"
#include "util.h"

// The settings menu: its choice groups, languages, drawing method, proxy and recent options.

using namespace MainWindowShared;

namespace {

// One entry of the language menu. Qt supplies the language's name, the suffix tells regional
// variants apart, and the code is what gets compared with the stored setting.
struct InterfaceLanguage
{
    QLocale::Language language;
    const char* suffix;
    const char* code;
};

// The order matters beyond the display: setupLanguages checks the first code that begins with the
// stored one. A stored "pt" therefore checks pt_BR, and "zh" checks zh_CN.
const InterfaceLanguage kLanguages[] = {
    {QLocale::Catalan, "", "ca"},
    {QLocale::Chinese, " (China)", "zh_CN"},
    {QLocale::Chinese, " (Taiwan)", "zh_TW"},
    {QLocale::Czech, "", "cs"},
    {QLocale::Danish, "", "da"},
    {QLocale::Dutch, "", "nl"},
    {QLocale::English, " (Great Britain)", "en_GB"},
    {QLocale::English, " (United States)", "en_US"},
    {QLocale::Estonian, "", "et"},
    {QLocale::Finnish, "", "fi"},
    {QLocale::French, "", "fr"},
    {QLocale::Gaelic, "", "gd"},
    {QLocale::Galician, "", "gl"},
    {QLocale::German, "", "de"},
    {QLocale::Greek, "", "el"},
    {QLocale::Hungarian, "", "hu"},
    {QLocale::Italian, "", "it"},
    {QLocale::Japanese, "", "ja"},
    {QLocale::Korean, "", "ko"},
    {QLocale::Nepali, "", "ne"},
    {QLocale::NorwegianBokmal, "", "nb"},
    {QLocale::NorwegianNynorsk, "", "nn"},
    {QLocale::Occitan, "", "oc"},
    {QLocale::Polish, "", "pl"},
    {QLocale::Portuguese, " (Brazil)", "pt_BR"},
    {QLocale::Portuguese, " (Portugal)", "pt_PT"},
    {QLocale::Romanian, "", "ro"},
    {QLocale::Russian, "", "ru"},
    {QLocale::Slovak, "", "sk"},
    {QLocale::Slovenian, "", "sl"},
    {QLocale::Spanish, "", "es"},
    {QLocale::Swedish, "", "sv"},
    {QLocale::Thai, "", "th"},
    {QLocale::Turkish, "", "tr"},
    {QLocale::Ukrainian, "", "uk"},
};

// Shares one number range with the Qt::AA_ values that the other drawing entries carry, so it must
// differ from each of them.
const int kAutomaticDrawing = 0;

} // namespace

void MainWindow::removeAppDataSetAction()
{
    // Deleting a QAction also removes it from the menus that show it.
    delete ui->actionAppDataSet;
    ui->actionAppDataSet = nullptr;
}

// The View entries follow the stored choices each time the window is shown.
void MainWindow::restoreViewChecks()
{
    ui->actionShowTitleBars->setChecked(settings().showTitleBars());
    // Written here because setChecked does not run on_actionShowTitleBars_triggered.
    settings().setShowTitleBars(ui->actionShowTitleBars->isChecked());
    ui->actionShowToolbar->setChecked(settings().showToolBar());
    ui->actionShowTextUnderIcons->setChecked(settings().textUnderIcons());
    ui->actionShowSmallIcons->setChecked(settings().smallIcons());
}

void MainWindow::on_actionShowTitleBars_triggered(bool checked)
{
    settings().setShowTitleBars(checked);
}

void MainWindow::on_actionProxyStorageShow_triggered()
{
    Util::showInFolder(ProxyManager::proxyDir().path());
}

void MainWindow::on_actionProxyUseProjectFolder_triggered(bool checked)
{
    settings().setProxyUseProjectFolder(checked);
}

// Hardware proxy encoding needs a detected hardware encoder; the export dock
// detects them, and until it has found one the option stays off.
void MainWindow::on_actionProxyUseHardware_triggered(bool checked)
{
    // Detection runs only when the option is being switched on and no encoder is stored yet. If it
    // finds none, the check mark is taken back without calling this slot again.
    if (checked && settings().encodeHardware().isEmpty() && !m_encodeDock->detectHardwareEncoders())
        ui->actionProxyUseHardware->setChecked(false);
    // Reads the action and not the argument, which is out of date once the mark was taken back:
    // checked is then true, but false is stored.
    settings().setProxyUseHardware(ui->actionProxyUseHardware->isChecked());
}

void MainWindow::on_actionProxyConfigureHardware_triggered()
{
    m_encodeDock->on_hwencodeButton_clicked();
    // Ending the configuration without an encoder switches the option off. Having one does not
    // switch it on; that is left to the user.
    if (settings().encodeHardware().isEmpty()) {
        ui->actionProxyUseHardware->setChecked(false);
        settings().setProxyUseHardware(false);
    }
}

void MainWindow::on_actionClearRecentOnExit_toggled(bool checked)
{
    settings().setClearRecent(checked);
    // The list is emptied at once, not just on exit. Unchecking does not bring it back.
    if (checked)
        settings().setRecent(QStringList());
}

void MainWindow::on_actionAppDataShow_triggered()
{
    Util::showInFolder(settings().appDataLocation());
}

// These form actions have nothing to do in this window.
void MainWindow::on_actionShowToolbar_triggered(bool) {}

void MainWindow::onToolbarVisibilityChanged(bool) {}

void MainWindow::on_actionShowTextUnderIcons_toggled(bool) {}

void MainWindow::on_actionShowSmallIcons_toggled(bool) {}

// An exclusive choice: the entries carry their values, and one handler takes the chosen one.
QActionGroup* MainWindow::choiceGroup(std::initializer_list<std::pair<QAction*, QVariant>> entries,
                                      std::function<void(const QVariant&)> choose)
{
    // The window owns the group, so callers that never need it again can ignore the returned
    // pointer.
    auto group = new QActionGroup(this);
    for (const auto& entry : entries) {
        entry.first->setData(entry.second);
        group->addAction(entry.first);
    }
    // The handler is captured by value because it must outlive this call. The entries list does
    // not, which is why each value is kept in its action.
    connect(group, &QActionGroup::triggered, this, [choose](QAction* action) { choose(action->data()); });
    return group;
}

void MainWindow::setupSettingsMenu()
{
    choiceGroup({{ui->actionChannels1, 1}, {ui->actionChannels2, 2}, {ui->actionChannels6, 6}},
                [this](const QVariant& channels) { storeAudioChannels(channels.toInt()); });
    choiceGroup({{ui->actionOneField, "onefield"}, {ui->actionLinearBlend, "linearblend"}},
                [this](const QVariant& method) { changeDeinterlacer(method.toString()); });
    // The two yadif entries stay hidden, outside the group.
    connect(ui->actionYadifTemporal, &QAction::triggered, this, [this] { changeDeinterlacer("yadif-nospatial"); });
    connect(ui->actionYadifSpatial, &QAction::triggered, this, [this] { changeDeinterlacer("yadif"); });
    ui->actionYadifTemporal->setVisible(false);
    ui->actionYadifSpatial->setVisible(false);
    // This group is kept in a member, unlike the other choices around it. The value 0 stands for
    // no preview scaling.
    m_previewScaleGroup = choiceGroup(
        {{ui->actionPreviewNone, 0}, {ui->actionPreview360, 360}, {ui->actionPreview540, 540}, {ui->actionPreview720, 720}},
        [this](const QVariant& scale) { choosePreviewScale(scale.toInt()); });
    choiceGroup({{ui->actionNearest, "nearest"},
                 {ui->actionBilinear, "bilinear"},
                 {ui->actionBicubic, "bicubic"},
                 {ui->actionHyper, "hyper"}},
                [this](const QVariant& method) { changeInterpolation(method.toString()); });
    choiceGroup({{ui->actionGammaRec709, "bt709"}, {ui->actionGammaSRGB, "iec61966_2_1"}},
                [this](const QVariant& gamma) { changeGamma(gamma.toString()); });
    // Either this menu or the drawing method menu goes, depending on the GPU setting;
    // setupThemeAndDrawingMethod deletes the other one.
    if (!settings().playerGPU()) {
        delete ui->menuGamma;
        ui->menuGamma = nullptr;
    }

    // Built by hand, not with choiceGroup, because buildVideoModeMenu adds the modes to it. The
    // automatic entry carries an empty string, the value that startNewProject looks for when no
    // mode is named.
    m_profileGroup = new QActionGroup(this);
    ui->actionProfileAutomatic->setData(QString());
    m_profileGroup->addAction(ui->actionProfileAutomatic);
    buildVideoModeMenu(this, ui->menuProfile, m_customProfileMenu, m_profileGroup, ui->actionAddCustomProfile,
                       ui->actionProfileRemove);

    setupExternalMonitors();
    connect(m_profileGroup, &QActionGroup::triggered, this, &MainWindow::onProfileTriggered);
    setupLanguages();
    setupThemeAndDrawingMethod();
    setupCustomLayouts();

    // The application property overrides the user's choice: the entry is hidden, the list is
    // emptied now and clearing is stored as switched on.
    if (qApp->property("clearRecent").toBool()) {
        ui->actionClearRecentOnExit->setVisible(false);
        settings().setRecent(QStringList());
        settings().setClearRecent(true);
    } else {
        // Only the check mark: the toggled slot would empty the recent list.
        const QSignalBlocker blocker(ui->actionClearRecentOnExit);
        ui->actionClearRecentOnExit->setChecked(settings().clearRecent());
    }
    ui->actionUseProxy->setChecked(settings().proxyEnabled());
    ui->actionProxyUseProjectFolder->setChecked(settings().proxyUseProjectFolder());
    ui->actionProxyUseHardware->setChecked(settings().proxyUseHardware());

    // Has to come after the deletions above, since it skips menus by their null pointers.
    hideUnofferedSettings();
}

void MainWindow::setupLanguages()
{
    m_languagesGroup = new QActionGroup(this);
    for (const InterfaceLanguage& language : kLanguages) {
        // An action created with a group as its parent joins that group by itself, so no addAction
        // is needed.
        auto action = new QAction(QLocale::languageToString(language.language) + QLatin1String(language.suffix),
                                  m_languagesGroup);
        action->setCheckable(true);
        action->setData(QString::fromLatin1(language.code));
    }
    ui->menuLanguage->addActions(m_languagesGroup->actions());
    // "en" checks English (Great Britain): the stored code is a prefix. An
    // empty code is no language at all, not a prefix of every one.
    const QString stored = settings().language();
    if (!stored.isEmpty()) {
        for (QAction* action : m_languagesGroup->actions()) {
            // The entry must begin with the stored code, not the reverse: a stored "de_DE" does
            // not match "de" and leaves the menu without a check mark.
            if (action->data().toString().startsWith(stored)) {
                action->setChecked(true);
                // Without this, "en" would go on to check en_US too, and the exclusive group would
                // keep only that last one.
                break;
            }
        }
    }
    connect(m_languagesGroup, &QActionGroup::triggered, this, &MainWindow::onLanguageTriggered);
}

void MainWindow::setupThemeAndDrawingMethod()
{
    auto themes = new QActionGroup(this);
    themes->addAction(ui->actionSystemTheme);
    themes->addAction(ui->actionFusionDark);
    themes->addAction(ui->actionFusionLight);
    // Any stored value other than "dark" or "light", an empty one included, counts as the system
    // theme.
    const QString theme = settings().theme();
    if (theme == QLatin1String("dark"))
        ui->actionFusionDark->setChecked(true);
    else if (theme == QLatin1String("light"))
        ui->actionFusionLight->setChecked(true);
    else
        ui->actionSystemTheme->setChecked(true);

    delete ui->actionJack;
    ui->actionJack = nullptr;

    // With GPU processing there is no drawing method to choose, so the function ends here and the
    // drawing entries get neither values nor a group.
    if (settings().playerGPU()) {
        delete ui->menuDrawingMethod;
        ui->menuDrawingMethod = nullptr;
        return;
    }
    auto methods = new QActionGroup(this);
    // Each entry carries the number that the drawMethod setting holds, so the loop below can
    // compare them directly.
    ui->actionDrawingAutomatic->setData(kAutomaticDrawing);
    ui->actionDrawingOpenGL->setData(int(Qt::AA_UseDesktopOpenGL));
    methods->addAction(ui->actionDrawingAutomatic);
    methods->addAction(ui->actionDrawingOpenGL);
#ifdef Q_OS_WIN
    ui->actionDrawingDirectX->setData(int(Qt::AA_UseOpenGLES));
    ui->actionDrawingSoftware->setData(int(Qt::AA_UseSoftwareOpenGL));
    methods->addAction(ui->actionDrawingDirectX);
    methods->addAction(ui->actionDrawingSoftware);
#else
    // ANGLE and the bundled software OpenGL exist only on Windows; elsewhere
    // the platform's one OpenGL is used whatever is stored.
    delete ui->actionDrawingDirectX;
    ui->actionDrawingDirectX = nullptr;
    delete ui->actionDrawingSoftware;
    ui->actionDrawingSoftware = nullptr;
#endif
    connect(methods, &QActionGroup::triggered, this, &MainWindow::onDrawingMethodTriggered);
    const int method = settings().drawMethod();
    // Automatic is the fallback for a stored method with no entry here. For example, a stored
    // Qt::AA_UseOpenGLES finds no match outside Windows, where the DirectX entry was deleted.
    QAction* checked = ui->actionDrawingAutomatic;
    for (QAction* action : methods->actions()) {
        if (action->data().toInt() == method)
            checked = action;
    }
    checked->setChecked(true);
}

void MainWindow::hideUnofferedSettings()
{
    // These four are used without a null test, so none of them may be deleted earlier in the
    // setup.
    for (QAction* action : {ui->actionRealtime, ui->actionProgressive, ui->actionSync, ui->actionScrubAudio})
        action->setVisible(false);
    // Hiding a menu's own action removes it from its parent menu, while its entries, values and
    // check marks stay usable from code. The language menu is not listed and remains visible.
    for (QMenu* menu : {ui->menuPreviewScaling, ui->menuDeinterlacer, ui->menuDrawingMethod, ui->menuInterpolation,
                        ui->menuGamma, ui->menuData_Directory, ui->menuAudioChannels, ui->menuProfile, ui->menuProxy,
                        ui->menuTheme}) {
        // Null for whichever of the gamma and drawing method menus was deleted during setup.
        if (menu)
            menu->menuAction()->setVisible(false);
    }
}
