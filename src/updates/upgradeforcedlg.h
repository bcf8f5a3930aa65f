#ifndef UPGRADEFORCEDLG_H
#define UPGRADEFORCEDLG_H

#include "paneldialog.h"

namespace Ui {
class UpgradeForceDlg;
}

// "Update Required": refuses every close and Escape; "Update" only hides it,
// and whoever shows it decides what follows.
class UpgradeForceDlg : public PanelDialog
{
    Q_OBJECT
public:
    explicit UpgradeForceDlg(QWidget* parent = nullptr);
    ~UpgradeForceDlg() override;

    // The notes come from the network: always shown as plain text.
    void setReleaseNotes(const QString& notes);

public slots:
    void onUpdateClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::UpgradeForceDlg* ui;
};

#endif
