/*
 * Drives an installer download from its window: the constructor starts it, the progress and state
 * slots report on it, and verification must succeed before the installer is offered or started. A
 * failure brings up the retry button, which downloads again or installs, depending on
 * installReady. Once the installer has opened, the window hides and the program is asked to quit.
 */
#include "upgradeprogressforcedlg.h"

#include "downloadfile.h"
#include "panellook.h"
#include "ui_upgradeprogressforcedlg.h"
#include "updatemanage.h"

#include <QKeyEvent>
#include <QTimer>

namespace {
const int kInstallDelayMs = 2000;
}

UpgradeProgressForceDlg::UpgradeProgressForceDlg(bool forced, QWidget* parent)
    : PanelDialog(parent)
    , ui(new Ui::UpgradeProgressForceDlg)
    , forced(forced)
{
    ui->setupUi(this);
    setModal(true);
    ui->closeBtn->setVisible(!forced);
    PanelLook::apply(this, ui->widget, Qt::Popup);
    ui->failedLabel->hide();
    ui->retryBtnLabel->hide();
    ui->progressLabel->show();
    connect(ui->retryBtnLabel, &QPushButton::clicked, this, &UpgradeProgressForceDlg::onRetryBtnClicked);
    connect(ui->clickHereDownloadBtn, &QPushButton::clicked, this,
            &UpgradeProgressForceDlg::onClickHereDownloadClicked);
    connect(ui->closeBtn, &QPushButton::clicked, this, &UpgradeProgressForceDlg::onCloseClicked);
    // Started last, because the slots that follow the download change the widgets prepared above.
    UpdateManage::instance()->downloadInstallFile(this);
}

UpgradeProgressForceDlg::~UpgradeProgressForceDlg()
{
    // A download nobody shows any more is not left running.
    emit sAbort();
    delete ui;
}

void UpgradeProgressForceDlg::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown or zero total leaves the display as it was and avoids a division by zero.
    // Otherwise the percentage is cut down, not rounded: 999 of 1000 bytes gives 99, and 100 needs
    // the whole file.
    if (bytesTotal <= 0)
        return;
    const int percent = int(double(bytesReceived) / double(bytesTotal) * 100.0);
    ui->progressLabel->setText(QStringLiteral("%1%").arg(percent));
    ui->progressBar->setValue(percent);
    ui->progressBar->repaint();
}

void UpgradeProgressForceDlg::onDownloadState(int state)
{
    if (state == DownloadFile::FileFailed || state == DownloadFile::NetworkFailed) {
        showFailure();
        return;
    }
    if (state != DownloadFile::Done)
        return;
    if (!UpdateManage::instance()->verifyInstaller()) {
        showFailure();
        return;
    }
    ui->progressLabel->setText(QStringLiteral("100%"));
    ui->progressBar->setValue(100);
    // Passing this as the context drops the timer if the dialog is destroyed within the two
    // seconds, so the lambda cannot touch deleted widgets.
    QTimer::singleShot(kInstallDelayMs, this, [this] {
        installReady = true;
        ui->retryBtnLabel->setText(tr("Install"));
        ui->retryBtnLabel->show();
    });
    if (forced)
        startInstaller();
}

void UpgradeProgressForceDlg::showFailure()
{
    // Nothing more happens without the user now, so even a forced download
    // lets them back to their work.
    ui->closeBtn->show();
    ui->retryBtnLabel->show();
    ui->failedLabel->show();
    ui->progressLabel->hide();
}

void UpgradeProgressForceDlg::startInstaller()
{
    auto manager = UpdateManage::instance();
    if (!manager->openInstaller()) {
        installReady = false;
        ui->retryBtnLabel->setText(tr("Retry"));
        showFailure();
        return;
    }
    hide();
    manager->requestQuitSoon();
}

void UpgradeProgressForceDlg::onRetryBtnClicked()
{
    // With a verified installer at hand the button installs; otherwise the window returns to its
    // downloading look and fetches again.
    if (installReady) {
        startInstaller();
        return;
    }
    ui->failedLabel->hide();
    ui->progressLabel->show();
    ui->retryBtnLabel->hide();
    ui->closeBtn->setVisible(!forced);
    UpdateManage::instance()->downloadInstallFile(this);
}

void UpgradeProgressForceDlg::onClickHereDownloadClicked()
{
    UpdateManage::instance()->openDownloadPage();
}

void UpgradeProgressForceDlg::onCloseClicked()
{
    emit sAbort();
    close();
}

void UpgradeProgressForceDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape must not close it; no key reaches the dialog's default handling.
    event->ignore();
}
