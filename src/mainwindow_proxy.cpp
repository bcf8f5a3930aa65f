/*
 * Turning proxies on or off saves the open project to a temporary copy and loads it back under the
 * project's own name. The setting is changed before the load and put back if the load fails, so
 * the setting and the menu check agree with the project that is open. The load runs on a pool
 * thread while a progress task waits for it, and the undo stack is cleared only after it succeeds.
 * Changing the proxy folder is separate: it stores the new path and then offers to move the old
 * contents.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryFile>
#include <QUndoStack>
#include <QtConcurrent>

#include "dialogs/longuitask.h"
#include "logger.h"
#include "mltxmlchecker.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "proxymanager.h"
#include "util.h"

// Switching the open project between its media and their proxies, and the proxy folder.

using namespace MainWindowShared;

void MainWindow::on_actionUseProxy_triggered(bool checked)
{
    // With nothing open there is nothing to convert, so only the setting changes.
    if (!mlt().producer()) {
        settings().setProxyEnabled(checked);
        m_player->showIdleStatus();
        return;
    }
    const QString folder = m_currentFile.isEmpty() ? QDir::tempPath() : QFileInfo(m_currentFile).absolutePath();
    // Ours from creation to removal: nobody else can take the name in between.
    QTemporaryFile copy(QDir(folder).filePath("qovra-XXXXXX.mlt"));
    // The chain stops at the first failure. The flush is needed because the file is read back by
    // name while this object still holds it open, and unflushed data would be missing.
    const bool written = copy.open() && saveProjectXml(copy.fileName(), true, &copy) && copy.flush();
    LOG_DEBUG() << copy.fileName();
    if (!written) {
        // The setting has not been touched yet, so only the menu check goes back.
        ui->actionUseProxy->setChecked(!checked);
        showSaveError();
        m_player->showIdleStatus();
        return;
    }
    // Set before the reload so that the project loads under the new choice. The copy must stay in
    // scope until the reload returns, as its destructor removes the file.
    settings().setProxyEnabled(checked);
    if (!reloadForProxies(copy.fileName(), checked)) {
        // The project stays as it was, so the setting goes back with it.
        settings().setProxyEnabled(!checked);
        ui->actionUseProxy->setChecked(!checked);
    }
    m_player->showIdleStatus();
}

// Returns false on failure and leaves restoring the setting and the check to the caller. Checks
// come first, so a rejected copy is refused before playback stops.
bool MainWindow::reloadForProxies(const QString& copy, bool proxiesOn)
{
    MltXmlChecker checker;
    QString fileName = copy;
    if (checker.check(fileName) != QXmlStreamReader::NoError) {
        LOG_WARNING() << fileName << checker.errorString();
        // The copy's name means nothing to the user; what the check found does.
        showStatusMessage((proxiesOn ? tr("Proxies were not turned on: %1") : tr("Proxies were not turned off: %1"))
                              .arg(checker.errorString()),
                          5);
        return false;
    }
    if (!isXmlRepaired(checker, fileName))
        return false;
    // The checker may have written a copy of its own, which is then the one to load. The checker
    // stays in scope until the load is over.
    if (checker.loadFromCopy())
        fileName = checker.temporaryCopy().fileName();

    // The load reads the temporary copy but is given the project's own path as the second
    // argument.
    const QString saveUnder = m_currentFile.isEmpty() ? untitledProjectPath() : m_currentFile;
    // Read before the player stops, then restored on both the controller and the player after the
    // reload.
    const int position = m_player->position();
    // The preview must not run while the pool thread replaces its producer:
    // its frames wait for this thread, which would then wait for them.
    m_player->stop();
    int result = 1;
    m_switchingProxy = true;
    {
        LongUiTask task(proxiesOn ? tr("Turn Proxy On") : tr("Turn Proxy Off"), this);
        const QString load = QDir::fromNativeSeparators(fileName);
        const QString under = QDir::fromNativeSeparators(saveUnder);
        const QFuture<int> future = QtConcurrent::run([load, under] { return mlt().open(load, under); });
        result = task.wait(tr("Converting"), future);
    }
    m_switchingProxy = false;
    // A zero result alone is not enough: the producer must also exist and be valid. For an
    // untitled project the failure is returned without a message.
    if (result != 0 || !mlt().producer() || !mlt().producer()->is_valid()) {
        if (saveUnder != untitledProjectPath()) {
            showStatusMessage(tr("Failed to open ") + fileName, 5);
            emit openFailed(fileName);
        }
        return false;
    }
    // The recorded commands belong to the project as it was before the reload, so they cannot be
    // kept.
    m_undoStack->clear();
    m_player->stop();
    // Set before openProducer, so that the player has it when the project opens.
    m_player->setPauseAfterOpen(true);
    markLoadedProject(*mlt().producer());
    openProducer(mlt().producer());
    mlt().seek(position);
    m_player->seek(position);
    if (proxiesOn)
        offerMissingProxies();
    return true;
}

// Asks only when there is something to make proxies for: a bin with at least one clip, or a
// timeline with tracks. The two are handled separately, so either may be missing.
void MainWindow::offerMissingProxies()
{
    Mlt::Playlist* playlist = mediaPlaylist();
    const bool hasBin = playlist && playlist->is_valid() && playlist->count() > 0;
    if (!hasBin && !timelineHasTracks())
        return;
    const auto answer = askUser(this, QMessageBox::Question,
                                tr("Do you want to create missing proxies for every file in this project?\n\n"
                                   "You must reopen your project after all proxy jobs are finished."));
    if (answer != QMessageBox::Yes)
        return;
    if (playlist && playlist->is_valid())
        ProxyManager::generateIfNotExistsAll(*playlist);
    if (timelineHasTracks())
        ProxyManager::generateIfNotExistsAll(*m_multitrack->tractor());
}

void MainWindow::on_actionProxyStorageSet_triggered()
{
    const QString current = settings().proxyFolder();
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Proxy Folder"), current,
                                                             Util::getFileDialogOptions());
    if (chosen.isEmpty() || chosen == current)
        return;
    // The new folder is stored and synced before the question about moving, so it stays in force
    // even if the user declines.
    settings().setProxyFolder(chosen);
    settings().sync();
    const QDir oldDir(current);
    const QStringList entries = oldDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (entries.isEmpty())
        return;
    if (askUser(this, QMessageBox::Question, tr("Do you want to move all files from the old folder to the new folder?"))
        != QMessageBox::Yes)
        return;
    LongUiTask task(tr("Moving Files"), this);
    const QDir newDir(chosen);
    int moved = 0;
    for (const QString& name : entries) {
        // An entry whose name already exists in the new folder is left where it is, so nothing
        // there is overwritten.
        if (name.isEmpty() || newDir.exists(name))
            continue;
        const QString from = oldDir.filePath(name);
        const QString to = newDir.filePath(name);
        LOG_DEBUG() << "moving" << from << "to" << to;
        // Skipped entries do not advance the count, while failed moves do: with 10 entries and 3
        // skipped, the last value passed is 6. A failed move is logged and the loop goes on.
        task.updateProgress(name, moved++, entries.size());
        if (!QFile::rename(from, to))
            LOG_WARNING() << "Failed to move" << from;
    }
}
