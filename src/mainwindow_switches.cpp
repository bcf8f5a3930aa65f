/*
 * Stores choices such as language, theme and drawing method, then offers a restart. Those three
 * are written to the settings before the question, so declining only delays them. The GPU choice
 * lives in the check mark of its menu action instead, so that mark has to be right before the
 * program closes.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "logger.h"

// Switches that change the whole program and take effect at the next start.

using namespace MainWindowShared;

// Returns true only after a Yes, with the restart already requested, so a caller can undo its own
// state on false.
bool MainWindow::askRestart(const QString& question, QMessageBox::Icon icon)
{
    if (askUser(this, icon, question) != QMessageBox::Yes)
        return false;
    requestRestart();
    return true;
}

void MainWindow::onLanguageTriggered(QAction* action)
{
    settings().setLanguage(action->data().toString());
    askRestart(tr("You must restart Qovra to switch to the new language.\nDo you want to restart now?"));
}

void MainWindow::chooseTheme(const QString& theme)
{
    settings().setTheme(theme);
    askRestart(tr("You must restart %1 to switch to the new theme.\nDo you want to restart now?")
                   .arg(QCoreApplication::applicationName()));
}

void MainWindow::on_actionSystemTheme_triggered()
{
    chooseTheme(QStringLiteral("system"));
}

void MainWindow::on_actionFusionDark_triggered()
{
    chooseTheme(QStringLiteral("dark"));
}

void MainWindow::on_actionFusionLight_triggered()
{
    chooseTheme(QStringLiteral("light"));
}

void MainWindow::onDrawingMethodTriggered(QAction* action)
{
    settings().setDrawMethod(action->data().toInt());
    askRestart(tr("You must restart Qovra to change the display method.\nDo you want to restart now?"));
}

// The choice reaches "player/gpu" when the window settings are stored on the way out.
void MainWindow::on_actionGPU_triggered(bool checked)
{
    const bool restarting =
        checked ? askRestart(tr("GPU effects are experimental and may cause instability on some systems. Some CPU "
                                "effects are incompatible with GPU effects and will be disabled. A project created "
                                "with GPU effects can not be converted to a CPU only project later.\n\nDo you want "
                                "to enable GPU effects and restart Qovra?"),
                             QMessageBox::Warning)
                : askRestart(tr("Qovra must restart to disable GPU effects.\n\nDisable GPU effects and restart?"));
    // The action has already toggled when this runs, so declining to enable (checked is true) sets
    // it back to false. setChecked does not emit triggered, so the question is not asked again.
    if (!restarting)
        ui->actionGPU->setChecked(!checked);
}

void MainWindow::onSceneGraphInitialized()
{
    if (!settings().playerGPU())
        return;
    if (settings().playerWarnGPU()) {
        const auto answer =
            askUser(this, QMessageBox::Warning,
                    tr("GPU effects are EXPERIMENTAL, UNSTABLE and UNSUPPORTED! Unsupported means do not report "
                       "bugs about it.\n\nDo you want to disable GPU effects and restart Qovra?"));
        if (answer == QMessageBox::Yes) {
            // Unchecked before the restart is requested, because the stored setting is taken from
            // the action; left checked, GPU effects would come back at the next start.
            ui->actionGPU->setChecked(false);
            requestRestart();
            return;
        }
    }
    ui->actionGPU->setVisible(true);
}
