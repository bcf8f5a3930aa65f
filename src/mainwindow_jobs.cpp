#include "mainwindow.h"
#include "mainwindow_p.h"

#include "ui_mainwindow.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QStatusBar>

#include "docks/encodedock.h"
#include "docks/jobsdock.h"
#include "jobs/jobqueue.h"
#include "jobs/partialoutput.h"
#include "logger.h"

// The Jobs window and unfinished background jobs at exit.

using namespace MainWindowShared;

void MainWindow::setupJobsDock()
{
    // Made at start, so every job ever added gets its progress bar.
    m_jobsDock = new JobsDock(this);
    m_jobsDock->hide();
    connect(&JobQueue::singleton(), &JobQueue::jobAdded, m_jobsDock, &JobsDock::onJobAdded);
    ui->menuView->addAction(ui->actionJobs);
    connect(ui->actionJobs, &QAction::triggered, this, &MainWindow::onJobsDockTriggered);
    setupJobsProgress();
}

void MainWindow::setupJobsProgress()
{
    // Where other systems show a taskbar progress: the running job's, in the status bar.
    m_jobsProgress = new QProgressBar(this);
    m_jobsProgress->setObjectName("jobsProgressBar");
    m_jobsProgress->setRange(0, 100);
    m_jobsProgress->setMaximumWidth(320);
    m_jobsProgress->setToolTip(tr("View > Jobs shows every job"));
    m_jobsProgress->hide();
    statusBar()->addPermanentWidget(m_jobsProgress);
    JobQueue& queue = JobQueue::singleton();
    connect(&queue, &JobQueue::progressShown, m_jobsProgress, [this](const QString& label, int percent) {
        const QString name = QFileInfo(label).fileName().isEmpty() ? label : QFileInfo(label).fileName();
        m_jobsProgress->setValue(percent);
        m_jobsProgress->setFormat(QString("%1 %2%").arg(name).arg(percent));
        m_jobsProgress->show();
    });
    connect(&queue, &JobQueue::progressHidden, m_jobsProgress, &QWidget::hide);
}

void MainWindow::onJobsDockTriggered()
{
    BaseDialog::centerOnParent(m_jobsDock);
    m_jobsDock->exec();
}

bool MainWindow::confirmExitWithJobs()
{
    JobQueue& queue = JobQueue::singleton();
    if (!queue.hasIncomplete()) {
        // A background capture runs outside the queue.
        return !m_encodeDock || !m_encodeDock->hasImmediateJob()
               || askUser(this, QMessageBox::Warning,
                          tr("An export is in progress.\nDo you want to still want to exit?"))
                      == QMessageBox::Yes;
    }
    // Only asks: the jobs are stopped once every question of the close is answered.
    return askUser(this, QMessageBox::Warning, tr("There are incomplete jobs.\nDo you want to still want to exit?"))
           == QMessageBox::Yes;
}

void MainWindow::removeUnfinishedExports()
{
    // Left by a run that ended while exporting: the user's chosen names were never written.
    const QStringList removed = PartialOutput::removeLeftovers();
    if (removed.isEmpty())
        return;
    LOG_INFO() << "removed unfinished exports of an earlier run" << removed;
    showStatusMessage(tr("Removed %n unfinished export file(s) of an earlier run.", nullptr, removed.size()));
}
