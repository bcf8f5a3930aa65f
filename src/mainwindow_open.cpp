#include "mainwindow.h"
#include "mainwindow_p.h"
#include "picturesizelimit.h"
#include "profilesnapshot.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <clocale>
#include <memory>

#include <Mlt.h>

#include "autosavefile.h"
#include "backgroundcall.h"
#include "dialogs/openotherdialog.h"
#include "commands/playlistcommands.h"
#include "dialogs/longuitask.h"
#include "filereadprogress.h"
#include "models/playlistmodel.h"
#include "proxymanager.h"
#include "dialogs/unlinkedfilesdialog.h"
#include "docks/recentdock.h"
#include "filedialogfilters.h"
#include "lefttop/playlistwd.h"
#include "logger.h"
#include "mltxmlchecker.h"
#include "player.h"
#include "qmltypes/qmlapplication.h"
#include "util.h"

// Opening files and projects: checks, repairs, GPU compatibility, recent files.

using namespace MainWindowShared;

namespace {

bool isProjectFile(const QString& url)
{
    return url.endsWith(QLatin1String(".mlt")) || url.endsWith(QLatin1String(".xml"));
}

// A long project is read for seconds: the window goes on painting meanwhile.
QXmlStreamReader::Error checkInBackground(MltXmlChecker& checker, const QString& fileName)
{
    return BackgroundCall::run([&checker, &fileName] { return checker.check(fileName); });
}

// The engine reads numbers in the locale a project's checker chose.
void restoreEngineLocale(const QByteArray& lcAll)
{
    if (lcAll.isEmpty()) {
        qunsetenv("LC_ALL");
        ::setlocale(LC_ALL, "");
    } else {
        qputenv("LC_ALL", lcAll);
        ::setlocale(LC_ALL, lcAll.constData());
    }
}

} // namespace

void MainWindow::openMultiple(const QStringList& paths)
{
    if (paths.size() == 1) {
        open(paths.first());
        return;
    }
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    openMultiple(urls);
}

void MainWindow::on_actionOpenOther_triggered()
{
    OpenOtherDialog dialog(this);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (Mlt::Producer* producer = mlt().producer())
        dialog.load(producer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    closeProducer();
    openProducer(dialog.newProducer(mlt().profile()));
}

// The engine has started with the first file: every file of the list goes to the media bin.
void MainWindow::processMultipleFiles()
{
    const QStringList files = m_multipleFiles;
    m_multipleFiles.clear();
    if (files.size() > 1 && m_playlistModel) {
        LongUiTask task(tr("Open Files"), this);
        onPlaylistDockTriggered(true);
        for (int i = 0; i < files.size(); ++i)
            appendToMediaBin(files.at(i), task, i, files.size());
        emit m_playlistModel->modified();
    }
    // In GPU mode a loaded bin waits for the engine to run before its thumbnails are made,
    // also when it was opened on its own.
    if (m_isPlaylistLoaded && settings().playerGPU()) {
        updateThumbnails();
        m_isPlaylistLoaded = false;
    }
}

void MainWindow::appendToMediaBin(const QString& path, LongUiTask& task, int index, int count)
{
    LOG_DEBUG() << path;
    task.updateProgress(QFileInfo(path).fileName(), index, count);
    // The bin's own checks: the rest of the files go in all the same.
    const QString refusal = PlaylistWd::refusalOf(path);
    if (!refusal.isEmpty()) {
        LOG_WARNING() << refusal;
        showStatusMessage(refusal);
        return;
    }
    Mlt::Producer producer(mlt().profile(), path.toUtf8().constData());
    if (!producer.is_valid())
        return;
    if (QDir::toNativeSeparators(path) == QDir::toNativeSeparators(m_currentFile)) {
        showStatusMessage(tr("You cannot add a project to itself!"), 5);
        return;
    }
    Util::getHash(producer);
    std::unique_ptr<Mlt::Producer> prepared(mlt().setupNewProducer(&producer));
    ProxyManager::generateIfNotExists(*prepared);
    m_undoStack->push(new Playlist::AppendCommand(*m_playlistModel, mlt().XML(prepared.get()), false));
    addRecent(path);
}

void MainWindow::openVideo()
{
    LOG_DEBUG() << Util::getFileDialogOptions();
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("Open File"), Util::existingFolder(settings().openPath()),
                                      FileDialogFilters::join({tr("All Files (*)"), FileDialogFilters::media(),
                                                               tr("MLT XML (*.mlt)")}),
                                      nullptr, Util::getFileDialogOptions());
    if (files.isEmpty()) {
        mlt().refresh();
        activateWindow();
        return;
    }
    settings().setOpenPath(QFileInfo(files.first()).path());
    activateWindow();
    // The whole list waits for the engine to start with the first file.
    if (files.size() > 1)
        m_multipleFiles = files;
    open(files.first());
}

void MainWindow::open(QString url, const Mlt::Properties* properties, bool play)
{
    LOG_DEBUG() << url;
    if (QFileInfo(url).isRelative() && !url.contains(QLatin1Char(':')))
        url = QDir::current().absoluteFilePath(url);
    if (refusePipeOrDevice(url))
        return;
    // Lives for the whole open: its corrected copy may be what the engine loads.
    MltXmlChecker checker;
    const bool isProject = isProjectFile(url);
    bool recovered = false;
    // What the project open keeps when its load is cancelled.
    ProfileSnapshot profileBefore(mlt().profile());
    const QSharedPointer<AutoSaveFile> autosaveBefore = autosaveFile();
    const QByteArray localeBefore = qgetenv("LC_ALL");
    if (isProject && !openProject(url, checker, recovered)) {
        keepAutosaveFile(autosaveBefore, recovered);
        return;
    }

    // Without a media bin or timeline open, whatever opens replaces the project;
    // a named project that holds nothing yet (the start page's) keeps its name and
    // file and takes the clip as its first content. A project replaces the one
    // open only once it has loaded.
    const bool nothingOpen = isProject || (!mediaPlaylist() && !timelineHasTracks());
    if (nothingOpen && !isProject && !isEmptyNamedProject()) {
        if (!confirmDiscardChanges())
            return;
        onProjectClosed();
        setCurrentFile(QString());
        setWindowModified(false);
        sourceUpdated();
        mlt().resetURL();
    }
    if (nothingOpen)
        useAutomaticVideoModeIfChosen();
    if (isProject) {
        // The untitled project before its first save has nothing to load.
        if (!recovered && !QFileInfo::exists(url)) {
            replaceProject(false, false);
            useAutomaticVideoModeIfChosen();
            return;
        }
        checker.setLocale();
        LOG_INFO() << "decimal point" << mlt().decimalPoint();
    }

    const QString fileToLoad = (isProject && checker.loadFromCopy()) ? checker.temporaryCopy().fileName() : url;
    // A recovered copy is saved under its project's own name, never as the copy.
    QString saveUnder = url;
    if (recovered) {
        QMutexLocker locker(&m_autosaveMutex);
        if (m_autosaveFile)
            saveUnder = m_autosaveFile->projectPath();
    }
    bool loaded = false;
    if (isProject) {
        bool cancelled = false;
        std::unique_ptr<Mlt::Producer> project(loadProjectInEngine(fileToLoad, saveUnder, cancelled));
        if (cancelled) {
            profileBefore.restore();
            keepAutosaveFile(autosaveBefore, recovered);
            restoreEngineLocale(localeBefore);
            mlt().resumeAfterLoad();
            LOG_INFO() << "open cancelled" << url;
            showStatusMessage(tr("Opening %1 was cancelled").arg(url));
            return;
        }
        replaceProject(recovered, true);
        if (project)
            mlt().use(project.get(), QDir::fromNativeSeparators(fileToLoad), QDir::fromNativeSeparators(saveUnder));
        else
            mlt().close();
        loaded = bool(project);
    } else {
        loaded = loadInEngine(fileToLoad, saveUnder);
    }
    if (loaded && mlt().producer() && mlt().producer()->is_valid()) {
        Mlt::Producer* producer = mlt().producer();
        // The engine's wrapper has no const accessors; the set is only read.
        auto given = const_cast<Mlt::Properties*>(properties);
        if (given && given->is_valid())
            producer->inherit(*given);
        if (isProject)
            markLoadedProject(*producer);
        m_player->setPauseAfterOpen(!play || !mlt().isClip());
        setAudioChannels(mlt().audioChannels());
        openProducer(producer);
        if (isProject)
            checkProfileMatchingProject();
        // A document of another program opens as a clip without a project name; its
        // video mode is the engine's all the same, and the export dock shows it.
        if (isProject && mlt().URL().isEmpty())
            emit profileChanged();
        QString recent = url;
        if (url.startsWith(AutoSaveFile::path())) {
            QMutexLocker locker(&m_autosaveMutex);
            recent.clear();
            if (m_autosaveFile && m_autosaveFile->projectPath() != untitledProjectPath())
                recent = m_autosaveFile->projectPath();
        }
        if (!recent.isEmpty()) {
            addRecent(recent);
            LOG_INFO() << recent;
        }
    } else if (url != untitledProjectPath()) {
        LOG_WARNING() << "failed to open" << url;
        const QString picture = PictureSizeLimit::refusalOf(url);
        showStatusMessage(picture.isEmpty() ? tr("Failed to open ") + url
                                            : tr("Failed to open %1: %2").arg(url, picture));
        emit openFailed(url);
    }
    // The engine does not start for a first file it refused; the others go to the bin all the same.
    if (!m_multipleFiles.isEmpty() && !(mlt().producer() && mlt().producer()->is_valid()))
        processMultipleFiles();
}

bool MainWindow::loadInEngine(const QString& fileName, const QString& saveUnder)
{
    return mlt().open(QDir::fromNativeSeparators(fileName), QDir::fromNativeSeparators(saveUnder)) == 0;
}

// A project loads with the window painting and, past two seconds, showing how far
// it has got with a Cancel button. The player's producer stays until the caller
// uses what was read; null when the engine refused the file or the user cancelled.
Mlt::Producer* MainWindow::loadProjectInEngine(const QString& fileName, const QString& saveUnder, bool& cancelled)
{
    LongUiTask task(tr("Open Project"), this);
    task.setLabelText(QFileInfo(saveUnder).fileName());
    task.setRange(0, 1000);
    task.allowCancel();
    // Starts the dialog's clock: it shows itself if the load outlasts its delay.
    task.setValue(0);
    FileReadProgress progress(fileName);
    QTimer poll;
    // How far the engine has read the document is how far the load has got. The
    // engine has no way to stop a load: the document ends for it where it has got,
    // each time it opens it again.
    connect(&poll, &QTimer::timeout, &task, [&progress, &task] {
        if (task.cancelRequested())
            progress.endForReader();
        else
            // Short of the end: a full bar would close the dialog.
            task.setValue(qMin(999, progress.permille()));
    });
    poll.start(100);
    const QScopedValueRollback<bool> loading(m_loadingProject, true);
    std::unique_ptr<Mlt::Producer> loaded;
    {
        const BackgroundCall::InputWindow input(&task);
        loaded.reset(mlt().load(QDir::fromNativeSeparators(fileName)));
    }
    cancelled = task.cancelRequested();
    return cancelled ? nullptr : loaded.release();
}

// The new project takes the place of the one open: the models close and the
// window starts afresh, keeping the autosave copy of the new project and, once it
// has loaded, its video mode.
void MainWindow::replaceProject(bool recovered, bool loaded)
{
    {
        ProfileSnapshot loadedProfile(mlt().profile());
        const QSharedPointer<AutoSaveFile> autosave = autosaveFile();
        closeProjectModels();
        keepAutosaveFile(autosave, false);
        if (loaded)
            loadedProfile.restore();
    }
    Mlt::Controller::purgeMemoryPool();
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
    setCurrentFile(QString());
    setWindowModified(recovered);
    sourceUpdated();
    mlt().resetURL();
}

void MainWindow::useAutomaticVideoModeIfChosen()
{
    if (m_profileGroup && m_profileGroup->checkedAction()
        && m_profileGroup->checkedAction()->data().toString().isEmpty())
        mlt().profile().set_explicit(false);
}

QSharedPointer<AutoSaveFile> MainWindow::autosaveFile()
{
    QMutexLocker locker(&m_autosaveMutex);
    return m_autosaveFile;
}

// An open that stopped leaves the project open with its own autosave copy; a
// recovered copy it would have used stays on disk for the next open.
void MainWindow::keepAutosaveFile(const QSharedPointer<AutoSaveFile>& file, bool recovered)
{
    QMutexLocker locker(&m_autosaveMutex);
    if (m_autosaveFile == file)
        return;
    if (recovered && m_autosaveFile) {
        m_autosaveFile->close();
        m_autosaveFile->setFileName(QString());
    }
    m_autosaveFile = file;
    m_autosaveGeneration.fetchAndAddOrdered(1);
}

// Checks, repairs and recovers a project before the engine loads it; url may
// become a repaired copy or the autosave copy. False stops the open.
bool MainWindow::openProject(QString& url, MltXmlChecker& checker, bool& recovered)
{
    const QString untitled = untitledProjectPath();
    const bool exists = QFileInfo::exists(url);
    if (url != untitled) {
        showStatusMessage(tr("Opening %1").arg(url));
        QCoreApplication::processEvents();
    }
    auto passesCheck = [this, &checker](const QString& fileName) {
        const QXmlStreamReader::Error result = checkInBackground(checker, fileName);
        if (result == QXmlStreamReader::NoError)
            return true;
        if (result == QXmlStreamReader::CustomError && checker.needsNewerVersion()) {
            showIncompatibleProjectMessage(checker.projectEditorVersion());
        } else if (result == QXmlStreamReader::CustomError) {
            // Not a project at all, or one that would hang or exhaust the engine.
            LOG_WARNING() << fileName << checker.errorString();
            showStatusMessage(tr("Failed to open ") + fileName);
            askUser(this, QMessageBox::Warning,
                    tr("Failed to open %1\n\n%2").arg(QDir::toNativeSeparators(fileName), checker.errorString()),
                    QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
        } else {
            LOG_WARNING() << fileName << checker.errorString();
            showStatusMessage(tr("Failed to open ") + fileName);
        }
        return false;
    };
    if (exists || url != untitled) {
        if (!passesCheck(url)) {
            if (!QFileInfo::exists(url) || checker.projectEditorVersion().isNull())
                emit openFailed(url);
            return false;
        }
        if (!isCompatibleWithGpuMode(checker))
            return false;
    }
    if (!confirmDiscardChanges())
        return false;
    QCoreApplication::processEvents();
    if (exists && !isXmlRepaired(checker, url))
        return false;

    recovered = checkAutoSave(url);
    if (recovered) {
        if (!passesCheck(url) || !isCompatibleWithGpuMode(checker) || !isXmlRepaired(checker, url))
            return false;
    } else if (!exists) {
        return true;
    }
    mlt().profile().set_explicit(false);
    return true;
}

bool MainWindow::isCompatibleWithGpuMode(MltXmlChecker& checker)
{
    if (checker.usesGpuEffects() && !settings().playerGPU() && settings().playerWarnGPU()) {
        LOG_INFO() << "file uses GPU but GPU not enabled";
        const auto answer = askUser(
            this, QMessageBox::Warning,
            tr("The file you opened uses GPU effects, but GPU effects are not enabled.\n\n"
               "GPU effects are EXPERIMENTAL, UNSTABLE and UNSUPPORTED! Unsupported means do not report bugs "
               "about it.\n\nDo you want to enable GPU effects and restart?"));
        if (answer == QMessageBox::Yes) {
            ui->actionGPU->setChecked(true);
            requestRestart();
        }
        return false;
    }
    if (checker.usesCpuOnlyEffects() && settings().playerGPU()) {
        LOG_INFO() << "file uses GPU incompatible filters but GPU is enabled";
        const auto answer =
            askUser(this, QMessageBox::Question,
                    tr("The file you opened uses CPU effects that are incompatible with GPU effects, but GPU "
                       "effects are enabled.\nDo you want to disable GPU effects and restart?"));
        if (answer == QMessageBox::Yes) {
            ui->actionGPU->setChecked(false);
            requestRestart();
        }
        return false;
    }
    return true;
}

// Reading a pipe or device blocks until someone writes to it, and the window with it.
bool MainWindow::refusePipeOrDevice(const QString& url)
{
    if (!Util::isPipeOrDevice(url))
        return false;
    const QString message = tr("%1 is a pipe, socket or device, not a media file or project.")
                                .arg(QDir::toNativeSeparators(url));
    LOG_WARNING() << message;
    showStatusMessage(tr("Failed to open ") + url);
    askUser(this, QMessageBox::Warning, message, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
    emit openFailed(url);
    return true;
}

void MainWindow::showIncompatibleProjectMessage(const QString& version)
{
    LOG_INFO() << version;
    askUser(this, QMessageBox::Information,
            tr("This project file requires a newer version!\n\nIt was made with version ") + version,
            QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

bool MainWindow::isXmlRepaired(MltXmlChecker& checker, QString& fileName)
{
    if (checker.wasRepaired()) {
        LOG_WARNING() << fileName;
        const auto answer =
            askUser(this, QMessageBox::Question,
                    tr("Qovra noticed some problems in your project.\nDo you want Qovra to try to repair it?\n\n"
                       "If you choose Yes, Qovra will create a copy of your project\nwith \"- Repaired\" in the "
                       "file name and open it."));
        return answer == QMessageBox::Yes ? saveRepairedXmlFile(checker, fileName) : true;
    }
    if (checker.missingFilesModel().rowCount() == 0)
        return true;
    {
        UnlinkedFilesDialog dialog(this);
        dialog.setModel(checker.missingFilesModel());
        dialog.setWindowModality(QmlApplication::dialogModality());
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // A second pass writes the new paths into the checker's copy; the dialog's
    // views are gone before the pass changes the model from its thread.
    if (checkInBackground(checker, fileName) == QXmlStreamReader::NoError && checker.wasRepaired())
        return saveRepairedXmlFile(checker, fileName);
    return true;
}

bool MainWindow::saveRepairedXmlFile(MltXmlChecker& checker, QString& fileName)
{
    const QFileInfo info(fileName);
    const QString repaired = QStringLiteral("%1/%2 - %3.%4")
                                 .arg(info.path(), info.completeBaseName(), tr("Repaired"), info.suffix());
    LOG_INFO() << "repaired MLT XML file name" << repaired;
    // The repaired file is replaced only once the checker's copy was read whole.
    // Without the document root that only the checker's copy elsewhere needs.
    const QByteArray data = checker.repairedDocument();
    const bool written = !data.isEmpty() && Util::writeFileAtomically(repaired, data);
    if (written) {
        fileName = repaired;
        return true;
    }
    askUser(this, QMessageBox::Warning, tr("Repairing the project failed."), QMessageBox::Ok, QMessageBox::Ok,
            QMessageBox::Ok);
    LOG_WARNING() << "repairing failed";
    return false;
}

void MainWindow::openMultiple(const QList<QUrl>& urls)
{
    if (urls.size() == 1) {
        open(Util::removeFileScheme(urls.first()));
        return;
    }
    const QStringList files = Util::sortedFileList(Util::expandDirectories(urls));
    if (files.isEmpty())
        return;
    m_multipleFiles = files;
    open(files.first());
}

void MainWindow::on_actionOpenXML_triggered()
{
    const QStringList files =
        QFileDialog::getOpenFileNames(this, tr("Open File"), Util::existingFolder(settings().openPath()),
                                      tr("MLT XML (*.mlt);;All Files (*)"), nullptr, Util::getFileDialogOptions());
    if (!files.isEmpty())
        open(files.first());
}

bool MainWindow::isEmptyNamedProject() const
{
    return !m_currentFile.isEmpty() && !(mlt().producer() && mlt().producer()->is_valid());
}

bool MainWindow::isOwnProjectFile(QString& resource, bool withDialog)
{
    if (m_player->tabIndex() == Player::ProjectTabIndex && mlt().savedProducer()
        && mlt().savedProducer()->is_valid())
        resource = QString::fromUtf8(mlt().savedProducer()->get("resource"));
    if (resource.isEmpty() || m_currentFile.isEmpty())
        return false;
    const bool own = QFileInfo(resource).absoluteFilePath() == QFileInfo(m_currentFile).absoluteFilePath();
    if (own && withDialog)
        askUser(this, QMessageBox::Information, tr("You cannot add a project to itself!"), QMessageBox::Ok,
                QMessageBox::Ok, QMessageBox::Ok);
    return own;
}

void MainWindow::addRecent(const QString& path)
{
    m_recentDock->add(path);
}

void MainWindow::markLoadedProject(Mlt::Producer& producer)
{
    // What the media bin model does when it loads the project (the timeline
    // model does it in its load): the engine then writes the document itself,
    // not a reference to its file.
    if (mlt().isPlaylist()) {
        producer.set("mlt_type", "mlt_producer");
        producer.set("resource", "<playlist>");
    }
}
