#ifndef UPGRADEPROGRESSFORCEDLG_H
#define UPGRADEPROGRESSFORCEDLG_H

#include "paneldialog.h"

namespace Ui {
class UpgradeProgressForceDlg;
}

// "Downloading Updates": downloads the installer from the moment it is made,
// shows the progress, offers Retry after a failure and then Install. In forced
// mode it cannot be closed while it downloads and starts the installer by itself.
class UpgradeProgressForceDlg : public PanelDialog
{
    Q_OBJECT
public:
    UpgradeProgressForceDlg(bool forced, QWidget* parent = nullptr);
    ~UpgradeProgressForceDlg() override;

    bool isInstallReady() const { return installReady; }

signals:
    void sAbort();

public slots:
    void onRetryBtnClicked();
    void onClickHereDownloadClicked();
    void onCloseClicked();
    void onDownloadState(int state);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showFailure();
    void startInstaller();

    Ui::UpgradeProgressForceDlg* ui;
    bool installReady = false;
    bool forced;
};

#endif
