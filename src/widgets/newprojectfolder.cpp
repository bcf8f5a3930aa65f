/*
 * Lets the user start a project by choosing a folder, a name and a video mode, or reopen a recent
 * one. Showing the panel reloads the settings, rebuilds the video mode menu and refreshes the
 * recent list, so changes made elsewhere appear the next time it is shown. The chosen mode lives
 * in three places that must agree: the stored profile name, the ticked action and the button's
 * text. Start checks the name, creates the folder and then asks the main window, through a signal,
 * to create the project.
 */
#include "newprojectfolder.h"

#include "ui_newprojectfolder.h"

#include "dialogs/customprofiledialog.h"
#include "dialogs/listselectiondialog.h"
#include "logger.h"
#include "mainwindow.h"
#include "qmltypes/qmlapplication.h"
#include "docks/recentdock.h"
#include "settings.h"
#include "util.h"
#include "windowrequests.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {
KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// "1" passes, while "1a" and the empty string do not, which is why showEvent tests for empty
// separately.
bool isScreenNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

void setOutlineFromHighlight(QWidget* frame, const QPalette& defaults)
{
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, defaults.color(QPalette::Highlight));
    frame->setPalette(palette);
}

void setDefaultText(QWidget* widget, const QPalette& defaults)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, defaults.color(QPalette::WindowText));
    widget->setPalette(palette);
}
}

NewProjectFolder::NewProjectFolder(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NewProjectFolder)
    , m_profileGroup(this)
{
    ui->setupUi(this);
    setColors();
    // Empty data stands for the automatic mode, so an empty m_profile matches this action in
    // showEvent.
    ui->actionProfileAutomatic->setData(QString());
    ui->recentListView->setModel(&m_model);
    m_profileGroup.setExclusive(true);
    connect(&m_profileGroup, &QActionGroup::triggered, this, &NewProjectFolder::onProfileTriggered);
    // This copy is also the backup of the button's own tooltip: setProjectFolderButtonText
    // replaces that with a path and takes the original back from the label.
    ui->label->setToolTip(ui->projectsFolderButton->toolTip());
    ui->label_2->setToolTip(ui->projectNameLineEdit->toolTip());
}

NewProjectFolder::~NewProjectFolder()
{
    delete ui;
}

bool NewProjectFolder::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange)
        setColors();
    return result;
}

void NewProjectFolder::setColors()
{
    // A default-constructed palette holds the application's colours, so a theme change is picked
    // up here and not hidden by colours set on these widgets earlier.
    const QPalette defaults;
    setOutlineFromHighlight(ui->frame, defaults);
    setOutlineFromHighlight(ui->frame_2, defaults);
    setDefaultText(ui->widget, defaults);
    setDefaultText(ui->recentListView, defaults);
    Util::setColorsToHighlight(ui->newProjectLabel, QPalette::Window);
    Util::setColorsToHighlight(ui->newProjectLabel_2, QPalette::Window);
}

void NewProjectFolder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QString external = settings().playerExternal();
    // Automatic is offered when the player shows on screen, that is with no external output or a
    // plain screen number. Another output needs a definite mode, so an empty profile is then
    // replaced by a named one.
    const bool offerAutomatic = external.isEmpty() || isScreenNumber(external);
    m_profile = settings().playerProfile();
    if (!offerAutomatic && m_profile.isEmpty())
        m_profile = QStringLiteral("atsc_720p_50");

    // Starts from the automatic mode's text and is replaced if the main window has a mode with the
    // same data. The main window's group is searched because this panel's own menu is rebuilt
    // further down.
    QString buttonText = ui->actionProfileAutomatic->text();
    if (QActionGroup* group = MainWindow::singleton().profileGroup()) {
        for (QAction* action : group->actions()) {
            if (action->data().toString() == m_profile) {
                buttonText = action->text();
                break;
            }
        }
    }
    ui->videoModeButton->setText(buttonText);
    rebuildVideoModeMenu(offerAutomatic);
    // Must follow the rebuild, which replaces the actions. setChecked does not emit triggered, so
    // onProfileTriggered does not run here.
    for (QAction* action : m_profileGroup.actions()) {
        if (action->data().toString() == m_profile) {
            action->setChecked(true);
            LOG_DEBUG() << "m_profile" << m_profile << "action.data" << action->data().toString();
            break;
        }
    }
    updateRecentProjects();
    setProjectFolderButtonText(settings().projectsFolder());
}

void NewProjectFolder::rebuildVideoModeMenu(bool offerAutomatic)
{
    m_videoModeMenu.clear();
    // clear() leaves the submenus, which are the menu's children.
    qDeleteAll(m_videoModeMenu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    // May have pointed to one of the submenus just deleted, so it is reset before the menu is
    // built again.
    m_customProfileMenu = nullptr;
    // Each show builds the modes afresh; the previous show's entries go.
    for (QAction* action : m_profileGroup.actions()) {
        // actions() returns a copy of the list, so removing entries does not disturb the loop. The
        // automatic action belongs to the form and is kept for reuse.
        m_profileGroup.removeAction(action);
        if (action != ui->actionProfileAutomatic)
            action->deleteLater();
    }
    if (offerAutomatic) {
        m_profileGroup.addAction(ui->actionProfileAutomatic);
        m_videoModeMenu.addAction(ui->actionProfileAutomatic);
    }
    MainWindow::singleton().buildVideoModeMenu(this, &m_videoModeMenu, m_customProfileMenu, &m_profileGroup,
                                               ui->actionAddCustomProfile, ui->actionProfileRemove);
}

void NewProjectFolder::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clearing the text also runs the textChanged handler, which empties m_projectName and
    // disables Start for the next showing.
    ui->projectNameLineEdit->clear();
}

void NewProjectFolder::updateRecentProjects()
{
    RecentDock::listProjects(m_model);
}

void NewProjectFolder::on_projectsFolderButton_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Projects Folder"), settings().projectsFolder(),
                                                             Util::getFileDialogOptions());
    // An empty path means the dialog was cancelled, and the stored folder stays.
    if (folder.isEmpty())
        return;
    setProjectFolderButtonText(folder);
    settings().setProjectsFolder(folder);
}

void NewProjectFolder::setProjectFolderButtonText(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    // The text may take two thirds of the list's width, so a 300 pixel list allows 200. Longer
    // paths lose their beginning, as the end tells folders apart.
    const int width = int(ui->recentListView->width() / 1.5);
    const QString elided = ui->projectsFolderButton->fontMetrics().elidedText(native, Qt::ElideLeft, width);
    ui->projectsFolderButton->setText(elided);
    // The full path goes in the tooltip only when the button cannot show it; otherwise the
    // original help text returns.
    ui->projectsFolderButton->setToolTip(elided == native ? ui->label->toolTip() : native);
}

void NewProjectFolder::on_projectNameLineEdit_textChanged(const QString& text)
{
    m_projectName = text.trimmed();
    ui->startButton->setDisabled(text.isEmpty());
}

void NewProjectFolder::on_videoModeButton_clicked()
{
    m_videoModeMenu.popup(ui->videoModeButton->mapToGlobal(QPoint(0, 0)));
}

void NewProjectFolder::onProfileTriggered(QAction* action)
{
    m_profile = action->data().toString();
    ui->videoModeButton->setText(action->text());
}

void NewProjectFolder::on_actionAddCustomProfile_triggered()
{
    MainWindow& window = MainWindow::singleton();
    CustomProfileDialog dialog(this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.profileName();
    // A mode saved under a name gets a menu entry, here and in the main window, so that both menus
    // offer it without a rebuild.
    if (!name.isEmpty() && !dialog.savedProfilePath().isEmpty()) {
        ui->videoModeButton->setText(name);
        window.addCustomProfile(name, m_customProfileMenu, ui->actionProfileRemove, &m_profileGroup);
        window.addCustomProfile(name, window.customProfileMenu(), window.actionProfileRemove(),
                                window.profileGroup());
        // Adding the mode may have changed the ticked action, so the profile is read back from the
        // group.
        if (QAction* checked = m_profileGroup.checkedAction())
            m_profile = checked->data().toString();
    } else if (QAction* checked = m_profileGroup.checkedAction()) {
        ui->videoModeButton->setText(tr("Custom"));
        // A mode without a saved name has no entry, so the old tick is removed from this menu and
        // from the main window's, and the button just reads "Custom".
        checked->setChecked(false);
        if (window.profileGroup() && window.profileGroup()->checkedAction())
            window.profileGroup()->checkedAction()->setChecked(false);
    }
    emit window.profileChanged();
}

void NewProjectFolder::on_actionProfileRemove_triggered()
{
    const QDir dir(QDir(settings().appDataLocation()).filePath(QStringLiteral("profiles")));
    if (!dir.exists())
        return;
    // The file names in this folder are the mode names, so the dialog lists them directly.
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
    ListSelectionDialog dialog(names, this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setWindowTitle(tr("Remove Video Mode"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList removed = dialog.checkedItems();
    MainWindow& window = MainWindow::singleton();
    window.removeCustomProfiles(removed, dir.path(), m_customProfileMenu, ui->actionProfileRemove);
    window.removeCustomProfiles(removed, dir.path(), window.customProfileMenu(), window.actionProfileRemove());
    // The button shows the name of the current mode. If that mode was just removed, the tick, the
    // profile and the text are moved to automatic together.
    if (removed.contains(ui->videoModeButton->text())) {
        ui->actionProfileAutomatic->setChecked(true);
        m_profile = ui->actionProfileAutomatic->data().toString();
        ui->videoModeButton->setText(ui->actionProfileAutomatic->text());
    }
}

QString NewProjectFolder::nameProblem(const QString& name)
{
    // A name such as "a/b" would make mkpath create two nested folders instead of one. An empty
    // result means no problem was found.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return tr("The project name cannot include a slash.");
    // ".." or any dot name would leave the folder or hide the project.
    const bool control = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (name.startsWith(QLatin1Char('.')) || control)
        return tr("The project name cannot begin with a dot or include control characters.");
    return QString();
}

void NewProjectFolder::warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, ui->newProjectLabel->text(), text, QMessageBox::Ok, this);
    box.setWindowModality(QmlApplication::dialogModality());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void NewProjectFolder::on_startButton_clicked()
{
    QString folderName = m_projectName;
    QString fileName = m_projectName;
    const QString problem = nameProblem(m_projectName);
    if (!problem.isEmpty()) {
        warn(problem);
        // Stays disabled until the text changes again, since the same name would fail the same
        // way.
        ui->startButton->setDisabled(true);
        return;
    }
    // "Trip" and "Trip.mlt" both give the folder "Trip" and the file "Trip.mlt", so a typed
    // extension is not doubled.
    if (m_projectName.endsWith(QLatin1String(".mlt")))
        folderName.chop(4);
    else
        fileName += QLatin1String(".mlt");

    QDir dir(settings().projectsFolder());
    // An existing folder is accepted as long as it has no project file of this name; otherwise the
    // folder is created and entered.
    if (dir.exists(folderName)) {
        dir.cd(folderName);
        if (dir.exists(fileName)) {
            warn(tr("There is already a project with that name.\nTry again with a different name."));
            return;
        }
    } else if (!dir.mkpath(folderName) || !dir.cd(folderName)) {
        warn(tr("Unable to create folder %1\nPerhaps you do not have permission.\nTry again with a different folder.")
                 .arg(folderName));
        return;
    }
    const QString path = dir.absoluteFilePath(fileName);
    if (Util::warnIfNotWritable(path, this, ui->newProjectLabel->text()))
        return;

    emit WindowRequests::singleton().newProjectRequested(path, m_profileGroup.checkedAction(), m_profile);
    // Hiding triggers hideEvent, which clears the typed name.
    hide();
}

void NewProjectFolder::openRecent(const QModelIndex& index)
{
    // A double click delivers a click first and then the double click. The flag drops the second
    // request if it arrives while the first is still being handled, for example from a dialog's
    // own event loop.
    if (!index.isValid() || m_isOpening)
        return;
    m_isOpening = true;
    // The list shows a short name, so the path to open is read from the entry's tooltip.
    emit WindowRequests::singleton().openRequested(index.data(Qt::ToolTipRole).toString());
    m_isOpening = false;
}

void NewProjectFolder::on_recentListView_clicked(const QModelIndex& index)
{
    openRecent(index);
}

void NewProjectFolder::on_recentListView_doubleClicked(const QModelIndex& index)
{
    openRecent(index);
}
