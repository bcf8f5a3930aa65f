#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QTimer>

#include "updates/updatemanage.h"

using namespace MainWindowShared;

namespace {
const int kStartupCheckDelayMs = 500;
}

void MainWindow::setupUpdates()
{
    // A finished forced update ends the program the way the user would,
    // asking about unsaved work first.
    connect(UpdateManage::instance().data(), &UpdateManage::quitRequested, this, &QWidget::close);
    if (settings().noUpgrade() || qApp->property("noupgrade").toBool()) {
        delete ui->actionUpgrade;
        ui->actionUpgrade = nullptr;
        return;
    }
    QTimer::singleShot(kStartupCheckDelayMs, this, &MainWindow::onStartupUpdateCheck);
}

void MainWindow::onStartupUpdateCheck()
{
    UpdateManage::instance()->checkAtStartup(this);
}

void MainWindow::on_actionUpgrade_triggered()
{
    UpdateManage::instance()->checkWithDialog(this);
}
