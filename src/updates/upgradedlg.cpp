/*
 * Wires the offer's buttons so that both close controls end it, while accepting hands over to a
 * non-forced progress dialog that runs modally inside the click handler.
 */
#include "upgradedlg.h"

#include "panellook.h"
#include "ui_upgradedlg.h"
#include "upgradeprogressforcedlg.h"

UpgradeDlg::UpgradeDlg(QWidget* parent)
    : PanelDialog(parent)
    , ui(new Ui::UpgradeDlg)
{
    ui->setupUi(this);
    PanelLook::apply(this, ui->widget);
    connect(ui->closeBtn, &QPushButton::clicked, this, &UpgradeDlg::onCloseClicked);
    connect(ui->cancelBtnLabel, &QPushButton::clicked, this, &UpgradeDlg::onCloseClicked);
    connect(ui->updateBtnLabel, &QPushButton::clicked, this, &UpgradeDlg::onUpdateClicked);
}

UpgradeDlg::~UpgradeDlg()
{
    delete ui;
}

void UpgradeDlg::setVersion(const QString& version)
{
    ui->versionText->setPlainText(tr("A new version %1 is available. Would you like to update now?").arg(version));
}

void UpgradeDlg::setReleaseNotes(const QString& notes)
{
    ui->releaseNotesText->setPlainText(notes);
}

void UpgradeDlg::onUpdateClicked()
{
    hide();
    UpgradeProgressForceDlg progress(false, this);
    // The progress dialog lives on the stack with this one as its parent, so exec() has to return
    // before the offer closes.
    progress.exec();
    close();
}

void UpgradeDlg::onCloseClicked()
{
    close();
}
