#include "mainwindow.h"
#include "mainwindow_p.h"

#include "ui_mainwindow.h"

#include <QDesktopServices>
#include <QUrl>

#include "logger.h"

// The Help pages opened in the browser; their addresses are build settings.

using namespace MainWindowShared;

namespace {

struct HelpPage
{
    const char* action;
    const char* address;
};

const HelpPage kHelpPages[] = {
    {"actionTopics", QOVRA_TOPICS_URL},
    {"actionTutorials", QOVRA_TUTORIALS_URL},
    {"actionKeyboardShortcuts", QOVRA_SHORTCUTS_URL},
    {"actionHelpCenter", QOVRA_HELP_CENTER_URL},
};

QUrl helpPage(const QString& action)
{
    for (const HelpPage& page : kHelpPages) {
        if (action == QLatin1String(page.action))
            return QUrl(QString::fromUtf8(page.address));
    }
    return QUrl();
}

void openHelpPage(const QString& action)
{
    const QUrl address = helpPage(action);
    if (address.isEmpty() || !QDesktopServices::openUrl(address))
        LOG_WARNING() << "cannot open the help page" << address.toString();
}

} // namespace

void MainWindow::setupHelpPages()
{
    for (QAction* action : {ui->actionTopics, ui->actionTutorials, ui->actionKeyboardShortcuts, ui->actionHelpCenter}) {
        // A build without the address has no page to show: the entry says so by being disabled.
        action->setEnabled(helpPage(action->objectName()).isValid());
        // Not in a menu, so the window carries their shortcuts.
        if (action != ui->actionHelpCenter)
            addAction(action);
    }
}

void MainWindow::onShowHelpCenter()
{
    openHelpPage(ui->actionHelpCenter->objectName());
}

void MainWindow::on_actionTopics_triggered()
{
    openHelpPage(ui->actionTopics->objectName());
}

void MainWindow::on_actionTutorials_triggered()
{
    openHelpPage(ui->actionTutorials->objectName());
}

void MainWindow::on_actionKeyboardShortcuts_triggered()
{
    openHelpPage(ui->actionKeyboardShortcuts->objectName());
}
