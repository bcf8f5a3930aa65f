/*
 * Switches the main window between numbered dock presets and the user's named layouts, and keeps
 * both in the settings. A preset goes through runLayoutPreset(), while custom layouts and the two
 * page entries first go through leaveLayoutPreset(). Both paths save the docks of the mode being
 * left before the stored mode changes, because that mode supplies the name they are saved under.
 * Afterwards the new window state is stored twice, now and from the event loop. setupLayoutGroup()
 * and setupCustomLayouts() create the two action groups, so they must run before the handlers that
 * use them.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QTimer>
#include <QInputDialog>
#include <QMenu>

#include "dialogs/listselectiondialog.h"
#include "docks/dockarrangement.h"
#include "docks/dockplacement.h"
#include "docks/lefttopdock.h"
#include "logger.h"
#include "qmltypes/qmlapplication.h"

// Layout presets and custom layouts.

using namespace MainWindowShared;

namespace {

// The numbers are persisted as the layout mode and inside the reserved names, and
// setupLayoutGroup() repeats them as literals. Renumbering would attach stored arrangements to the
// wrong preset.
enum LayoutMode { NoPreset = 0, Logging = 1, Editing = 2, Effects = 3, Color = 4, Audio = 5, PlayerOnly = 6 };

// Mode 4 gives "__4". addCustomLayout() refuses names with this prefix, so a user's layout cannot
// overwrite a preset's.
QString reservedLayoutName(int mode)
{
    return QStringLiteral("__%1").arg(mode);
}

} // namespace

void MainWindow::setupLayoutGroup()
{
    m_layoutGroup = new QActionGroup(this);
    m_layoutGroup->setExclusive(true);
    const QList<QAction*> presets = {ui->actionLayoutLogging, ui->actionLayoutEditing, ui->actionLayoutEffects,
                                     ui->actionLayoutColor,   ui->actionLayoutAudio,   ui->actionLayoutPlayer};
    for (QAction* action : presets)
        m_layoutGroup->addAction(action);
    // Ticking an action here emits toggled() but not triggered(), so start-up marks the preset
    // without running it.
    switch (settings().layoutMode()) {
    case 0:
        break;
    case 1:
        ui->actionLayoutLogging->setChecked(true);
        break;
    case 3:
        ui->actionLayoutEffects->setChecked(true);
        break;
    case 4:
        ui->actionLayoutColor->setChecked(true);
        break;
    case 5:
        ui->actionLayoutAudio->setChecked(true);
        break;
    case 6:
        ui->actionLayoutPlayer->setChecked(true);
        break;
    // Editing (2) lands here, and so does a stored number outside the known modes, such as 9.
    default:
        ui->actionLayoutEditing->setChecked(true);
        break;
    }
}

// Leaves no preset ticked, to match mode 0. Exclusivity is lifted just while the tick is cleared.
void MainWindow::clearCurrentLayout()
{
    if (QAction* checked = m_layoutGroup->checkedAction()) {
        m_layoutGroup->setExclusive(false);
        checked->setChecked(false);
        m_layoutGroup->setExclusive(true);
    }
}

void MainWindow::setupCustomLayouts()
{
    // Created even when no layouts are stored, since addCustomLayout() puts its first entry into
    // this group later.
    m_customLayoutGroup = new QActionGroup(this);
    connect(m_customLayoutGroup, &QActionGroup::triggered, this, &MainWindow::onLayoutTriggered);
    const QStringList layouts = settings().layouts();
    if (layouts.isEmpty())
        return;
    ui->menuLayout->addAction(ui->actionLayoutRemove);
    ui->menuLayout->addSeparator();
    for (const QString& name : layouts)
        ui->menuLayout->addAction(addLayoutAction(m_customLayoutGroup, name));
}

// The action's text doubles as the key under which onLayoutTriggered() looks the layout up, so it
// must stay equal to the stored name.
QAction* MainWindow::addLayoutAction(QActionGroup* group, const QString& name)
{
    auto action = new QAction(name, this);
    group->addAction(action);
    return action;
}

// Stored now, and again once the docks shown by the switch have settled in
// their sizes, so that the stored state is the one the user sees.
void MainWindow::storeWindowState()
{
    settings().setWindowState(saveState());
    QTimer::singleShot(0, this, [this] { settings().setWindowState(saveState()); });
}

// Keeps the arrangement of the mode being left, once the window was arranged
// in it: the start-up arrangement would overwrite the one stored in a past run.
void MainWindow::keepOutgoingLayout()
{
    // Must be called before setLayoutMode(): leaving mode 4 for 5 has to write "__4". The geometry
    // is left empty because presets restore dock state alone.
    if (m_layoutArranged)
        settings().setLayout(reservedLayoutName(settings().layoutMode()), QByteArray(), saveState());
}

// Leaves the active preset for a project-type entry or a custom layout.
void MainWindow::leaveLayoutPreset()
{
    if (settings().layoutMode() != NoPreset) {
        keepOutgoingLayout();
        settings().setLayoutMode(NoPreset);
    }
    clearCurrentLayout();
    m_layoutArranged = true;
}

void MainWindow::onLayoutTriggered(QAction* action)
{
    // Comes before any restoring; otherwise the custom layout's docks would be saved as the
    // preset's arrangement.
    leaveLayoutPreset();
    const QString name = action->text();
    const QByteArray geometry = settings().layoutGeometry(name);
    // A layout without geometry keeps the present window size. Unreadable geometry is logged, and
    // the docks are still restored.
    if (!geometry.isEmpty() && !restoreGeometry(geometry))
        LOG_WARNING() << "unreadable window geometry of layout" << name;
    if (!restoreState(settings().layoutState(name)))
        LOG_WARNING() << "unreadable dock state of layout" << name;
    fitDocksOnScreen();
    storeWindowState();
}

// Whatever the stored state says, the docks it shows are where they can be seen.
void MainWindow::fitDocksOnScreen()
{
    DockPlacement::fitOnScreen(*this);
}

void MainWindow::on_actionLayoutPlaylist_triggered()
{
    leaveLayoutPreset();
    m_leftTopDock->show();
    m_leftTopDock->raise();
    QObject* button = m_leftTopDock->findChild<QObject*>(QStringLiteral("leftTopMediaBtn"));
    m_leftTopDock->showPage(button);
    m_leftTopDock->highlightButton(button);
    storeWindowState();
}

void MainWindow::on_actionLayoutClip_triggered()
{
    leaveLayoutPreset();
    m_leftTopDock->show();
    m_leftTopDock->raise();
    QObject* button = m_leftTopDock->findChild<QObject*>(QStringLiteral("leftTopFiltersBtn"));
    m_leftTopDock->showPage(button);
    m_leftTopDock->highlightButton(button);
    storeWindowState();
}

// Expects Color or Audio; any other mode would get the audio arrangement. An empty stored state,
// as left by on_actionRestoreLayout_triggered(), leads to the built-in arrangement.
void MainWindow::restoreLayoutOrArrange(int mode)
{
    const QByteArray saved = settings().layoutState(reservedLayoutName(mode));
    if (!saved.isEmpty()) {
        if (restoreState(saved))
            return;
        LOG_WARNING() << "unreadable dock state of layout mode" << mode;
    }
    if (mode == Color)
        DockArrangement::arrangeColor(*this);
    else
        DockArrangement::arrangeAudio(*this);
}

void MainWindow::runLayoutPreset(int mode)
{
    keepOutgoingLayout();
    settings().setLayoutMode(mode);
    m_layoutArranged = true;
    // The other modes leave the docks as they stand, apart from fitting them on screen and the
    // Logging widths below.
    if (mode == Color || mode == Audio)
        restoreLayoutOrArrange(mode);
    fitDocksOnScreen();
    storeWindowState();
    if (mode == Logging) {
        // A window 1600 wide gives each side dock 400. The resize follows the first store, so it
        // is the deferred one in storeWindowState() that records these widths.
        const int side = width() / 4;
        resizeDocks({m_leftTopDock, m_propertiesDock}, {side, side}, Qt::Horizontal);
    }
    settings().sync();
}

void MainWindow::on_actionLayoutLogging_triggered()
{
    runLayoutPreset(Logging);
}

void MainWindow::on_actionLayoutEditing_triggered()
{
    runLayoutPreset(Editing);
}

void MainWindow::on_actionLayoutEffects_triggered()
{
    runLayoutPreset(Effects);
}

void MainWindow::on_actionLayoutColor_triggered()
{
    runLayoutPreset(Color);
}

void MainWindow::on_actionLayoutAudio_triggered()
{
    runLayoutPreset(Audio);
}

void MainWindow::on_actionLayoutPlayer_triggered()
{
    runLayoutPreset(PlayerOnly);
}

void MainWindow::on_actionRestoreLayout_triggered()
{
    const int mode = settings().layoutMode();
    // With no preset active, Editing is the fallback. It needs both calls, as setChecked() does
    // not trigger the action.
    if (mode == NoPreset) {
        ui->actionLayoutEditing->setChecked(true);
        runLayoutPreset(Editing);
        return;
    }
    settings().setLayout(reservedLayoutName(mode), QByteArray(), QByteArray());
    // Without this reset, runLayoutPreset() would save the docks being discarded straight back
    // under the name just emptied. For mode 4 they go to "__4" no more, but to "__0".
    settings().setLayoutMode(NoPreset);
    if (mode >= Logging && mode <= PlayerOnly)
        runLayoutPreset(mode);
}

bool MainWindow::addCustomLayout(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Names beginning "__" hold the presets' own arrangements.
    if (name.startsWith(QLatin1String("__"))) {
        showStatusMessage(tr("A layout name may not begin with \"__\"."));
        return false;
    }
    // False is returned for refused names alone. If setLayout() reports false, the result is still
    // true, but the menu and the mode stay unchanged.
    if (!settings().setLayout(name, saveGeometry(), saveState()))
        return true;
    settings().setLayoutMode(NoPreset);
    clearCurrentLayout();
    settings().sync();
    // The first custom layout brings in the Remove entry and its separator, in the order
    // removeCustomLayouts() relies on.
    if (!ui->menuLayout->actions().contains(ui->actionLayoutRemove)) {
        ui->menuLayout->addAction(ui->actionLayoutRemove);
        ui->menuLayout->addSeparator();
    }
    ui->menuLayout->addAction(addLayoutAction(m_customLayoutGroup, name));
    return true;
}

void MainWindow::removeCustomLayouts(const QStringList& names)
{
    for (const QString& name : names) {
        if (settings().removeLayout(name))
            settings().sync();
        // Only custom entries: a layout may share its name with a preset.
        for (QAction* action : ui->menuLayout->actions()) {
            if (action->text() == name && m_customLayoutGroup->actions().contains(action)) {
                // Deleting the action also takes it out of the menu and the group. The loop runs
                // over a copy of the list and ends here.
                delete action;
                break;
            }
        }
    }
    if (!settings().layouts().isEmpty())
        return;
    // Taken before the Remove entry goes, so its index still locates the separator: entry at 9,
    // separator at 10.
    const QList<QAction*> entries = ui->menuLayout->actions();
    const int removeIndex = entries.indexOf(ui->actionLayoutRemove);
    if (removeIndex < 0)
        return;
    // Removed but not deleted, because addCustomLayout() may add the same action again. The
    // separator is created anew each time, so it is deleted.
    ui->menuLayout->removeAction(ui->actionLayoutRemove);
    if (removeIndex + 1 < entries.size() && entries.at(removeIndex + 1)->isSeparator())
        delete entries.at(removeIndex + 1);
}

void MainWindow::on_actionLayoutAdd_triggered()
{
    QInputDialog dialog(this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Add Custom Layout"));
    dialog.setLabelText(tr("Name"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    addCustomLayout(dialog.textValue());
}

void MainWindow::on_actionLayoutRemove_triggered()
{
    ListSelectionDialog dialog(settings().layouts(), this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setWindowTitle(tr("Remove Layout"));
    if (dialog.exec() == QDialog::Accepted)
        removeCustomLayouts(dialog.checkedItems());
}
