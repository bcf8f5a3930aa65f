#ifndef UPGRADEDLG_H
#define UPGRADEDLG_H

#include "paneldialog.h"

namespace Ui {
class UpgradeDlg;
}

// "Update Available": the offer of a newer version with its release notes.
class UpgradeDlg : public PanelDialog
{
    Q_OBJECT
public:
    explicit UpgradeDlg(QWidget* parent = nullptr);
    ~UpgradeDlg() override;

    void setVersion(const QString& version);
    // The notes come from the network: always shown as plain text.
    void setReleaseNotes(const QString& notes);

public slots:
    void onUpdateClicked();
    void onCloseClicked();

private:
    Ui::UpgradeDlg* ui;
};

#endif
