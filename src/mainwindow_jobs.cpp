#include "mainwindow.h"
#include "mainwindow_p.h"

#include "jobs/jobqueue.h"

// Unfinished background jobs at exit.

using namespace MainWindowShared;

bool MainWindow::confirmExitWithJobs()
{
    JobQueue& queue = JobQueue::singleton();
    if (!queue.hasIncomplete())
        return true;
    const auto answer = askUser(this, QMessageBox::Warning,
                                tr("There are incomplete jobs.\nDo you want to still want to exit?"));
    if (answer != QMessageBox::Yes)
        return false;
    queue.cleanup();
    return true;
}
