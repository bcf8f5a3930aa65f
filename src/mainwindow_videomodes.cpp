/*
 * Fills the video mode menu, adds and deletes custom modes, and keeps the ticked entry, the stored
 * setting and the engine's profile in step. Each mode is a checkable action whose data is the
 * value the setting stores: an engine profile name for a stock mode, a file path for a custom one,
 * and an empty string for Automatic, which is expected to be the first action of m_profileGroup. A
 * chosen mode goes through onProfileTriggered, which stores it, switches the profile and rebuilds
 * the open project from XML.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "docks/timelinedock.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <Mlt.h>

#include "dialogs/customprofiledialog.h"
#include "dialogs/listselectiondialog.h"
#include "logger.h"
#include "qmltypes/qmlapplication.h"

// Video modes: the stock list, custom modes and matching a project's mode.

using namespace MainWindowShared;

namespace {

// One stock entry of the menu. The pointers refer to string literals, so the tables own nothing.
struct VideoMode
{
    const char* profile;
    const char* label;
    // True for labels marked with QT_TRANSLATE_NOOP, which are looked up with tr when the menu is
    // built; the others are shown as written.
    bool translated;
};

// The order here is the order in the menu. The profile names also end up in the user's settings,
// where checkProfileFromSettings compares them exactly, so a renamed entry would no longer be
// found for a stored mode.
const VideoMode kBroadcastModes[] = {
    {"atsc_720p_50", "HD 720p 50 fps", false},
    {"atsc_720p_5994", "HD 720p 59.94 fps", false},
    {"atsc_720p_60", "HD 720p 60 fps", false},
    {"atsc_1080i_50", "HD 1080i 25 fps", false},
    {"atsc_1080i_5994", "HD 1080i 29.97 fps", false},
    {"atsc_1080p_2398", "HD 1080p 23.98 fps", false},
    {"atsc_1080p_24", "HD 1080p 24 fps", false},
    {"atsc_1080p_25", "HD 1080p 25 fps", false},
    {"atsc_1080p_2997", "HD 1080p 29.97 fps", false},
    {"atsc_1080p_30", "HD 1080p 30 fps", false},
    {"atsc_1080p_50", "HD 1080p 50 fps", false},
    {"atsc_1080p_5994", "HD 1080p 59.94 fps", false},
    {"atsc_1080p_60", "HD 1080p 60 fps", false},
    {"dv_ntsc", "SD NTSC", false},
    {"dv_pal", "SD PAL", false},
    {"uhd_2160p_2398", "UHD 2160p 23.98 fps", false},
    {"uhd_2160p_24", "UHD 2160p 24 fps", false},
    {"uhd_2160p_25", "UHD 2160p 25 fps", false},
    {"uhd_2160p_2997", "UHD 2160p 29.97 fps", false},
    {"uhd_2160p_30", "UHD 2160p 30 fps", false},
    {"uhd_2160p_50", "UHD 2160p 50 fps", false},
    {"uhd_2160p_5994", "UHD 2160p 59.94 fps", false},
    {"uhd_2160p_60", "UHD 2160p 60 fps", false},
};

const VideoMode kNonBroadcastModes[] = {
    {"square_ntsc", "640x480 4:3 NTSC", false},
    {"square_pal", "768x576 4:3 PAL", false},
    {"square_ntsc_wide", "854x480 16:9 NTSC", false},
    {"square_pal_wide", "1024x576 16:9 PAL", false},
    {"dv_ntsc_wide", QT_TRANSLATE_NOOP("MainWindow", "DVD Widescreen NTSC"), true},
    {"dv_pal_wide", QT_TRANSLATE_NOOP("MainWindow", "DVD Widescreen PAL"), true},
    {"atsc_720p_2398", "HD 720p 23.98 fps", false},
    {"atsc_720p_24", "HD 720p 24 fps", false},
    {"atsc_720p_25", "HD 720p 25 fps", false},
    {"atsc_720p_2997", "HD 720p 29.97 fps", false},
    {"atsc_720p_30", "HD 720p 30 fps", false},
    {"atsc_1080i_60", "HD 1080i 60 fps", false},
    {"hdv_1080_50i", "HDV 1080i 25 fps", false},
    {"hdv_1080_60i", "HDV 1080i 29.97 fps", false},
    {"hdv_1080_25p", "HDV 1080p 25 fps", false},
    {"hdv_1080_30p", "HDV 1080p 29.97 fps", false},
    {"square_1080p_30", QT_TRANSLATE_NOOP("MainWindow", "Square 1080p 30 fps"), true},
    {"square_1080p_60", QT_TRANSLATE_NOOP("MainWindow", "Square 1080p 60 fps"), true},
    {"vertical_hd_30", QT_TRANSLATE_NOOP("MainWindow", "Vertical HD 30 fps"), true},
    {"vertical_hd_60", QT_TRANSLATE_NOOP("MainWindow", "Vertical HD 60 fps"), true},
};

// Used for both the menu and the removal dialog, so the two list the same files.
const QDir::Filters kProfileFileFilter = QDir::Files | QDir::Readable | QDir::NoDotAndDotDot;

// Compares the values that define a mode and leaves names and descriptions out. Ratios are
// compared as written, not reduced: 30/1 and 60/2 count as different frame rates.
bool sameMode(Mlt::Profile& a, Mlt::Profile& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.sample_aspect_num() == b.sample_aspect_num()
           && a.sample_aspect_den() == b.sample_aspect_den() && a.frame_rate_num() == b.frame_rate_num()
           && a.frame_rate_den() == b.frame_rate_den() && a.colorspace() == b.colorspace()
           && a.progressive() == b.progressive();
}

void uncheckAll(QActionGroup* group)
{
    // An exclusive group lets go of its current action when that action is
    // unchecked; with exclusion switched off it would keep pointing at it.
    if (QAction* checked = group ? group->checkedAction() : nullptr)
        checked->setChecked(false);
}

} // namespace

// The timeline properties and filters follow a new profile.
void MainWindow::onProfileChanged()
{
    // With no clip selected, or no current track, the tractor itself is announced as the selection
    // again so that its panels read the new profile. An existing clip selection is left alone.
    if (m_multitrack->tractor() && mlt().isMultitrack()
        && (m_timelineDock->selection().isEmpty() || m_timelineDock->currentTrack() == -1))
        emit m_timelineDock->selected(m_multitrack->tractor());
}

// The engine's profile is changed before the signal goes out, so slots connected to profileChanged
// already read the new values.
void MainWindow::setProfile(const QString& profileName)
{
    LOG_DEBUG() << profileName;
    mlt().setProfile(profileName);
    emit profileChanged();
}

QAction* MainWindow::actionAddCustomProfile() const
{
    return ui->actionAddCustomProfile;
}

QAction* MainWindow::actionProfileRemove() const
{
    return ui->actionProfileRemove;
}

QString MainWindow::customProfilesFolder()
{
    return QDir(settings().appDataLocation()).filePath(QStringLiteral("profiles"));
}

// The action belongs to the parent and joins the group, but the caller still has to put it into a
// menu. Its data is what the matching and storing code compares later, so it must be exactly the
// text to be kept in the settings.
QAction* MainWindow::addProfileAction(QObject* parent, QActionGroup* group, const QString& label,
                                      const QString& data)
{
    auto action = new QAction(label, parent);
    action->setCheckable(true);
    action->setData(data);
    group->addAction(action);
    return action;
}

// Builds the stock entries, then one entry for each file in the custom folder. customMenu is an
// output: it is set before the early return, so the caller gets a usable menu even when the folder
// does not exist yet. The remove action appears only when there is something to remove.
void MainWindow::buildVideoModeMenu(QObject* parent, QMenu* topMenu, QMenu*& customMenu, QActionGroup* group,
                                    QAction* addAction, QAction* removeAction)
{
    // tr is called in the MainWindow context, the same one the labels were marked with; another
    // context would not find their translations.
    auto label = [](const VideoMode& mode) {
        return mode.translated ? tr(mode.label) : QString::fromLatin1(mode.label);
    };
    for (const VideoMode& mode : kBroadcastModes)
        topMenu->addAction(addProfileAction(parent, group, label(mode), QString::fromLatin1(mode.profile)));
    QMenu* nonBroadcast = topMenu->addMenu(tr("Non-Broadcast"));
    for (const VideoMode& mode : kNonBroadcastModes)
        nonBroadcast->addAction(addProfileAction(parent, group, label(mode), QString::fromLatin1(mode.profile)));

    customMenu = topMenu->addMenu(tr("Custom"));
    customMenu->addAction(addAction);
    QDir dir(customProfilesFolder());
    if (!dir.exists())
        return;
    const QStringList files = dir.entryList(kProfileFileFilter, QDir::Unsorted);
    if (!files.isEmpty()) {
        customMenu->addAction(removeAction);
        customMenu->addSeparator();
    }
    for (const QString& name : files)
        customMenu->addAction(addProfileAction(parent, group, name, dir.filePath(name)));
}

// Expects the mode's file to be saved in the custom folder already. It adds or reuses the menu
// entry, ticks it and stores its path as the chosen mode; when the folder is missing, nothing
// changes.
void MainWindow::addCustomProfileAction(QObject* parent, const QString& name, QMenu* customMenu,
                                        QAction* removeAction, QActionGroup* group)
{
    QDir dir(customProfilesFolder());
    if (!dir.exists())
        return;
    const QString path = dir.filePath(name);
    // The first custom mode brings the remove action and a separator with it, so the menu grows
    // from one fixed entry to three plus the mode. removeCustomProfiles relies on that count.
    if (!customMenu->actions().contains(removeAction)) {
        customMenu->addAction(removeAction);
        customMenu->addSeparator();
    }
    // Saving a mode under an existing name replaced its file: keep one entry.
    QAction* action = nullptr;
    // The group test keeps the add and remove actions, which share this menu, from being taken for
    // modes.
    for (QAction* existing : customMenu->actions()) {
        if (group->actions().contains(existing) && existing->data().toString() == path)
            action = existing;
    }
    if (!action) {
        action = addProfileAction(parent, group, name, path);
        customMenu->addAction(action);
    }
    // setChecked emits toggled but not triggered, so a slot connected to triggered does not run
    // from here.
    action->setChecked(true);
    settings().setPlayerProfile(path);
    settings().sync();
}

void MainWindow::addCustomProfile(const QString& name, QMenu* customMenu, QAction* removeAction,
                                  QActionGroup* group)
{
    addCustomProfileAction(this, name, customMenu, removeAction, group);
}

// Deletes each named file, then its menu entry, and clears the stored mode if it was the one
// deleted. The profile in use is not switched here; only the setting and the tick go back to
// Automatic.
void MainWindow::removeCustomProfiles(const QStringList& names, const QString& folder, QMenu* customMenu,
                                      QAction* removeAction)
{
    QDir dir(folder);
    for (const QString& name : names) {
        // Only plain entries of the folder: a name never reaches outside it.
        if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String(".")
            || name == QLatin1String("..")) {
            LOG_WARNING() << "not a video mode name" << name;
            continue;
        }
        if (!dir.remove(name))
            LOG_WARNING() << "failed to remove video mode" << dir.filePath(name);
        // A stored mode whose file is gone would load as the engine's fallback
        // profile at the next start: go back to Automatic instead.
        if (settings().playerProfile() == dir.filePath(name)) {
            settings().setPlayerProfile(QString());
            if (m_profileGroup && !m_profileGroup->actions().isEmpty())
                m_profileGroup->actions().first()->setChecked(true);
        }
        // actions() returns a copy of the list, and the loop ends right after the delete, so no
        // deleted action is looked at again. Deleting an action also takes it out of the menu and
        // the group.
        for (QAction* action : customMenu->actions()) {
            if (action != removeAction && !action->isSeparator() && action->text() == name) {
                delete action;
                break;
            }
        }
    }
    // With one mode left the menu holds four entries: add, remove, separator, mode. Deleting the
    // mode leaves three, which means no custom mode remains.
    const QList<QAction*> left = customMenu->actions();
    if (left.size() == 3 && left.contains(removeAction)) {
        // The remove action is only taken out, because it belongs to the window's form and
        // addCustomProfileAction may insert it again. The separator was made for this menu and is
        // deleted; a new one comes with the next mode.
        customMenu->removeAction(removeAction);
        for (QAction* action : left) {
            if (action->isSeparator()) {
                delete action;
                break;
            }
        }
    }
}

void MainWindow::onProfileTriggered(QAction* action)
{
    const QString profile = action->data().toString();
    settings().setPlayerProfile(profile);
    Mlt::Producer* producer = mlt().producer();
    if (producer && producer->is_valid()) {
        // The XML has to be taken while the old profile is in force. It holds clock times, which
        // the reload turns into frames of the new rate: a point at 2 seconds is frame 50 at 25 fps
        // and frame 60 at 30 fps.
        const QString xml = mlt().XML();
        setProfile(profile);
        mlt().reloadFromXML(xml);
        emit producerOpened(false);
    } else {
        setProfile(profile);
    }
}

// Ticks the first mode whose values equal the current profile, so of two equal modes the one
// earlier in the group wins. Without a match the first action, Automatic, is ticked; the group
// must therefore not be empty.
void MainWindow::checkProfileMatchingProject()
{
    if (!m_profileGroup)
        return;
    Mlt::Profile& current = mlt().profile();
    for (QAction* action : m_profileGroup->actions()) {
        const QString data = action->data().toString();
        // Automatic is what is left when no mode matches; loaded, it would
        // stand for the engine's fallback profile and hide that mode. A
        // custom mode whose file is gone would load as that fallback too.
        if (data.isEmpty() || (data.contains('/') && !QFileInfo::exists(data)))
            continue;
        Mlt::Profile mode(data.toUtf8().constData());
        if (mode.is_valid() && sameMode(mode, current)) {
            action->setChecked(true);
            return;
        }
    }
    m_profileGroup->actions().first()->setChecked(true);
}

// Compares the stored text only and loads no profile. A stored mode that has no entry leaves the
// ticks as they are.
void MainWindow::checkProfileFromSettings()
{
    if (!m_profileGroup)
        return;
    const QString stored = settings().playerProfile();
    for (QAction* action : m_profileGroup->actions()) {
        if (action->data().toString() == stored) {
            action->setChecked(true);
            return;
        }
    }
}

void MainWindow::on_actionAddCustomProfile_triggered()
{
    // Taken before the dialog runs, because the profile counts as changed once the dialog is
    // accepted and the project has to be written under the old one. An empty text means nothing
    // was open and skips the reload.
    QString xml;
    if (mlt().producer() && mlt().producer()->is_valid())
        xml = mlt().XML();
    CustomProfileDialog dialog(this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A mode whose file could not be written is in use but has no entry.
    if (!dialog.profileName().isEmpty() && !dialog.savedProfilePath().isEmpty())
        addCustomProfile(dialog.profileName(), m_customProfileMenu, ui->actionProfileRemove, m_profileGroup);
    else
        uncheckAll(m_profileGroup);
    // Announced before the reload, so that listeners see the new profile by the time
    // producerOpened arrives.
    emit profileChanged();
    if (!xml.isEmpty()) {
        mlt().reloadFromXML(xml);
        emit producerOpened(false);
    }
}

void MainWindow::on_actionProfileRemove_triggered()
{
    QDir dir(customProfilesFolder());
    if (!dir.exists())
        return;
    // The list is read from the disk now rather than from the menu, so files added or removed
    // since the menu was built are reflected.
    ListSelectionDialog dialog(dir.entryList(kProfileFileFilter, QDir::Unsorted), this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setWindowTitle(tr("Remove Video Mode"));
    if (dialog.exec() == QDialog::Accepted)
        removeCustomProfiles(dialog.checkedItems(), dir.path(), m_customProfileMenu, ui->actionProfileRemove);
}
