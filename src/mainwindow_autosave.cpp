#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QThreadPool>

#include <Mlt.h>

#include "autosavefile.h"
#include "autosavesnapshot.h"
#include "dialogs/longuitask.h"
#include "jobs/jobqueue.h"
#include "logger.h"
#include "memorylimit.h"
#include "proxymanager.h"
#include "util.h"

// The autosave copy: written from the pool, recovered at open.

using namespace MainWindowShared;

namespace {

void autosaveTask(MainWindow* window, const QByteArray& text, int generation)
{
    LoggerTimingHelper timing(cuteLoggerInstance(), Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO);
    timing.start();
    QString xml = QString::fromUtf8(text);
    if (xml.isEmpty() || !ProxyManager::restoreOriginalsInXml(xml, QString())) {
        LOG_ERROR() << "failed to open autosave file for writing" << window->autosaveFileName();
        return;
    }
    window->doAutosave(xml, generation);
}

} // namespace

void MainWindow::replaceAutosaveFile(AutoSaveFile* file)
{
    QMutexLocker locker(&m_autosaveMutex);
    m_autosaveFile.reset(file);
    m_autosaveGeneration.fetchAndAddOrdered(1);
}

bool MainWindow::checkAutoSave(QString& url)
{
    QMutexLocker locker(&m_autosaveMutex);
    QSharedPointer<AutoSaveFile> stale(AutoSaveFile::getFile(url));
    if (stale) {
        const auto answer =
            askUser(this, QMessageBox::Question, tr("Auto-saved files exist. Do you want to recover them now?"));
        if (answer == QMessageBox::Yes) {
            if (stale->open(QIODevice::ReadWrite)) {
                m_autosaveFile = stale;
                m_autosaveGeneration.fetchAndAddOrdered(1);
                url = stale->fileName();
                return true;
            }
            LOG_WARNING() << "failed to recover autosave file" << url << stale->fileName();
            // Keep the copy on disk: it may hold the only record of the edits.
            stale->setFileName(QString());
        }
    }
    m_autosaveFile.reset(new AutoSaveFile(url));
    m_autosaveGeneration.fetchAndAddOrdered(1);
    return false;
}

void MainWindow::onAutosaveTimeout()
{
    if (!writeAutosaveCopy(false))
        return;
    if (!Util::isMemoryLow())
        return;
    mlt().pause();
    const auto answer = askUser(this, QMessageBox::Critical,
                                tr("You are running low on available memory!\n\nPlease close other applications "
                                   "or web browser tabs and retry.\nOr save and restart Qovra."),
                                QMessageBox::Save | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry,
                                QMessageBox::Ignore);
    if (answer == QMessageBox::Save) {
        on_actionSave_triggered();
        requestRestart();
    } else if (answer == QMessageBox::Retry) {
        onAutosaveTimeout();
    }
}

// The document is taken as it is now. A copy of the process makes its text, as the
// engine's writer holds the window for seconds on a long timeline; the pool writes
// the text into the file. Without that copy the text is made here. False while a
// long edit defers the copy.
bool MainWindow::writeAutosaveCopy(bool here)
{
    // In the middle of a long edit the copy would hold half of it: it waits for the end.
    if (LongUiTask* task = LongUiTask::current()) {
        connect(task, &QObject::destroyed, this, &MainWindow::onAutosaveTimeout,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return false;
    }
    if (!isWindowModified() || m_switchingProxy || m_loadingProject || m_autosaveTextPending || m_autosaveCancelled)
        return true;
    Mlt::Producer* owned = nullptr;
    Mlt::Service* service = serviceToSave(owned);
    const auto write = [this, service] {
        const Mlt::ProjectMarks marks(*service, mlt().audioChannels(), !mlt().projectFolder().isEmpty());
        const WholeCurrentProducer whole(savesMediaBin());
        return mlt().XMLText(service, true);
    };
    // The copy of the process takes memory as the window changes its pages, up to as
    // much as the window holds: a container's limit may not leave room for that.
    AutosaveSnapshot snapshot;
    if (!here && !Util::isMemoryLow() && MemoryLimit::copyOfTheProcessFits())
        snapshot = AutosaveSnapshot::start(write);
    QByteArray text = snapshot.isStarted() ? QByteArray() : write();
    m_autosaveTextPending = snapshot.isStarted();
    delete owned;
    const int generation = m_autosaveGeneration.loadAcquire();
    QThreadPool::globalInstance()->start([this, snapshot, text, generation, ticket = m_autosaveTasks.ticket()]() mutable {
        if (snapshot.isStarted()) {
            text = snapshot.take(m_autosaveCancelled);
            m_autosaveTextPending = false;
            if (text.isNull()) {
                QMetaObject::invokeMethod(this, [this, generation] {
                    if (generation == m_autosaveGeneration.loadAcquire())
                        writeAutosaveCopy(true);
                }, Qt::QueuedConnection);
                return;
            }
        }
        autosaveTask(this, text, generation);
    });
    return true;
}

void MainWindow::doAutosave(const QString& xml, int generation)
{
    QMutexLocker locker(&m_autosaveMutex);
    // A save, close or open since the text was taken makes it stale.
    if (m_autosaveStopped || !m_autosaveFile || generation != m_autosaveGeneration.loadAcquire())
        return;
    QString reason;
    if (m_autosaveFile->writeCopy(xml.toUtf8(), &reason)) {
        m_autosaveFailureShown = false;
        return;
    }
    LOG_ERROR() << "failed to write the autosave file" << m_autosaveFile->fileName() << reason;
    // Said once until a later copy is written again, not every minute.
    if (m_autosaveFailureShown.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this, reason] {
        showStatusMessage(tr("The autosave copy of the project could not be written: %1").arg(reason), 60);
    }, Qt::QueuedConnection);
}

QString MainWindow::autosaveFileName()
{
    QMutexLocker locker(&m_autosaveMutex);
    return m_autosaveFile ? m_autosaveFile->fileName() : QString();
}

// None starts afterwards; a copy of the process still making its text is ended, and
// the task of a write already running is waited for: it uses the window.
void MainWindow::waitForAutosave()
{
    {
        QMutexLocker locker(&m_autosaveMutex);
        m_autosaveStopped = true;
    }
    m_autosaveCancelled = true;
    m_autosaveTasks.waitForNone();
}

void MainWindow::stopBackgroundWork()
{
    m_autosaveTimer.stop();
    JobQueue::singleton().cleanup();
    waitForAutosave();
}
