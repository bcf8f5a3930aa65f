#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPixmapCache>
#include <QUndoStack>

#include <Mlt.h>

#include "autosavefile.h"
#include "filenameroom.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "logger.h"
#include "player.h"
#include "util.h"

// Saving, closing and the questions before dropping work.

using namespace MainWindowShared;

// Stands in for closing the media bin and timeline models: the previous work is
// dropped (saved or discarded by now) and autosaving goes to the untitled project.
// A closed bin or timeline leaves the untitled project in the video mode and
// channels the user chose, not in the closed project's.
void MainWindow::returnToUntitled(bool channelsFirst)
{
    const int channels = settings().playerAudioChannels();
    if (channelsFirst)
        setAudioChannels(channels);
    closeProducer();
    setProfile(settings().playerProfile());
    checkProfileFromSettings();
    if (!channelsFirst)
        setAudioChannels(channels);
    setCurrentFile(QString());
    resetSourceUpdated();
    mlt().resetURL();
    onProjectClosed();
}

void MainWindow::onProjectClosed()
{
    setWindowModified(false);
    m_undoStack->clear();
    replaceAutosaveFile(new AutoSaveFile(untitledProjectPath()));
}

// The timeline's tractor when it has tracks, else the media bin when it has
// rows; otherwise the project is the current producer.
Mlt::Service* MainWindow::serviceToSave(Mlt::Producer*& owned)
{
    owned = nullptr;
    if (timelineHasTracks())
        return m_multitrack->tractor();
    if (savesMediaBin())
        return m_playlistModel->playlist();
    Mlt::Producer* producer = mlt().producer();
    if (producer && producer->is_valid())
        return producer;
    owned = new Mlt::Playlist(mlt().profile());
    return owned;
}

bool MainWindow::saveProjectXml(const QString& fileName, bool withRelativePaths, QTemporaryFile* into)
{
    Mlt::Producer* owned = nullptr;
    Mlt::Service* service = serviceToSave(owned);
    // A clip of a project file written into that same file would only name itself.
    if (!qstrcmp(service->get("mlt_service"), "xml")
        && QFileInfo(QString::fromUtf8(service->get("resource"))).absoluteFilePath()
               == QFileInfo(fileName).absoluteFilePath()) {
        LOG_ERROR() << "refusing to write a project that only includes itself" << fileName;
        delete owned;
        return false;
    }
    const WholeCurrentProducer whole(savesMediaBin());
    m_saveError.clear();
    m_saveNameTooLong = !FileNameRoom::tooLongMessage(fileName).isEmpty();
    const bool saved = mlt().saveXML(fileName, service, withRelativePaths, into, false, &m_saveError);
    delete owned;
    return saved;
}

void MainWindow::showSaveError()
{
    // Why, as the system says it ("No space left on device"), when it is known.
    QString text = tr("There was an error saving. Please try again.");
    if (!m_saveError.isEmpty())
        text += QStringLiteral("\n\n") + m_saveError;
    // Trying again cannot help a name its folder cannot take.
    if (m_saveNameTooLong)
        text = m_saveError;
    askUser(this, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

bool MainWindow::onProjectSaved(const QString& fileName, bool setProjectFolder)
{
    if (setProjectFolder)
        mlt().setProjectFolder(QFileInfo(fileName).absolutePath());
    if (!saveProjectXml(fileName, true)) {
        LOG_WARNING() << "saving failed" << fileName;
        showSaveError();
        return false;
    }
    QMutexLocker locker(&m_autosaveMutex);
    if (m_autosaveFile)
        m_autosaveFile->changeFilePath(fileName);
    else
        m_autosaveFile.reset(new AutoSaveFile(fileName));
    m_autosaveGeneration.fetchAndAddOrdered(1);
    setCurrentFile(fileName);
    setWindowModified(false);
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    if (mlt().producer())
        showStatusMessage(tr("Saved %1").arg(m_currentFile));
    m_undoStack->setClean();
    addRecent(fileName);
    return true;
}

bool MainWindow::on_actionSave_As_triggered()
{
    const QString start = m_currentFile.isEmpty() ? Util::existingFolder(settings().savePath()) : m_currentFile;
    QString fileName = QFileDialog::getSaveFileName(this, tr("Save XML"), start, tr("MLT XML (*.mlt)"), nullptr,
                                                    Util::getFileDialogOptions());
    if (fileName.isEmpty())
        return false;
    settings().setSavePath(QFileInfo(fileName).path());
    if (QFileInfo(fileName).suffix() != QLatin1String("mlt"))
        fileName += QLatin1String(".mlt");
    if (Util::warnIfNotWritable(fileName, this, tr("Save XML")))
        return false;
    return onProjectSaved(fileName, false);
}

bool MainWindow::on_actionSave_triggered()
{
    if (m_currentFile.isEmpty())
        return on_actionSave_As_triggered();
    if (Util::warnIfNotWritable(m_currentFile, this, tr("Save XML")))
        return false;
    if (!saveProjectXml(m_currentFile, true)) {
        // The edits stay marked unsaved, with their autosave copy, and whoever
        // asked for the save (close, New, open) must not go on.
        LOG_WARNING() << "saving failed" << m_currentFile;
        showSaveError();
        return false;
    }
    QMutexLocker locker(&m_autosaveMutex);
    m_autosaveFile.reset(new AutoSaveFile(m_currentFile));
    m_autosaveGeneration.fetchAndAddOrdered(1);
    setCurrentFile(m_currentFile);
    setWindowModified(false);
    showStatusMessage(tr("Saved %1").arg(m_currentFile));
    m_undoStack->setClean();
    return true;
}

bool MainWindow::confirmDiscardChanges()
{
    if (!isWindowModified())
        return true;
    const auto answer = askUser(this, QMessageBox::Warning,
                                tr("The project has been modified.\nDo you want to save your changes?"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                                QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        return on_actionSave_triggered();
    if (answer == QMessageBox::No) {
        replaceAutosaveFile(nullptr);
        return true;
    }
    return false;
}

void MainWindow::on_actionClose_triggered()
{
    if (!confirmDiscardChanges())
        return;
    LOG_DEBUG() << "";
    replaceAutosaveFile(nullptr);
    setCurrentFile(QString());
    mlt().resetURL();
    mlt().setProjectFolder(QString());
    ui->actionSave->setEnabled(false);
    mlt().stop();
    closeProjectModels();
    closeProducer();
    setWindowModified(false);
    m_undoStack->clear();
    m_player->enableTab(Player::SourceTabIndex, false);
    Mlt::Controller::purgeMemoryPool();
    // The style keeps what it drew of the closed project's panels, up to ten
    // megabytes, under keys that the next project's panels never ask for again.
    QPixmapCache::clear();
    Mlt::Controller::resetLocale();
    resetRecentProjectsPanel();
    m_player->showStartPage(true);
}

void MainWindow::on_actionNew_triggered()
{
    on_actionClose_triggered();
}
