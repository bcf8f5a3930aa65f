#include "mainwindow.h"
#include "mainwindow_p.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "dialogs/longuitask.h"
#include "logger.h"
#include "util.h"

// Moving the application data folder (settings, log, thumbnails, autosave copies) and restarting from it.

using namespace MainWindowShared;

namespace {

// Folders are moved, files copied; what the new folder already holds stays as it is.
void moveEntries(const QDir& from, const QDir& to, LongUiTask& task)
{
    const QFileInfoList entries = from.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                     QDir::Name);
    int done = 0;
    for (const QFileInfo& entry : entries) {
        task.updateProgress(entry.fileName(), done++, entries.size());
        const QString target = to.filePath(entry.fileName());
        if (QFileInfo::exists(target))
            continue;
        if (entry.isDir()) {
            if (!QFile::rename(entry.filePath(), target))
                LOG_WARNING() << "Failed to move" << entry.filePath() << "to" << target;
        } else if (!QFile::copy(entry.filePath(), target)) {
            LOG_WARNING() << "Failed to copy" << entry.filePath() << "to" << target;
        }
    }
    task.updateProgress(QString(), entries.size(), entries.size());
}

} // namespace

void MainWindow::on_actionAppDataSet_triggered()
{
    if (askUser(this, QMessageBox::Information,
                tr("You must restart Qovra to change the data directory.\nDo you want to continue?"))
        != QMessageBox::Yes)
        return;
    const QString current = settings().appDataLocation();
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Data Directory"), current,
                                                             Util::getFileDialogOptions());
    if (chosen.isEmpty())
        return;
    // The copied settings file must hold every choice made so far.
    saveWindowSettings();
    {
        LongUiTask task(tr("Moving Files"), this);
        moveEntries(QDir(current), QDir(chosen), task);
    }
    if (!settings().setAppDataLocally(chosen))
        return;
    requestRestart();
}
