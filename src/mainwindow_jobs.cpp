#include "mainwindow.h"
#include "mainwindow_p.h"

#include "ui_mainwindow.h"

#include "docks/encodedock.h"
#include "docks/jobsdock.h"
#include "jobs/jobqueue.h"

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
    const auto answer = askUser(this, QMessageBox::Warning,
                                tr("There are incomplete jobs.\nDo you want to still want to exit?"));
    if (answer != QMessageBox::Yes)
        return false;
    queue.cleanup();
    return true;
}
