/*
 * Shows either the progress of an update check or its result, one view at a time. The slots are
 * fed from outside with state numbers and byte counts; the dialog itself only signals back when
 * the user cancels.
 */
#include "checkupdatedlg.h"

#include "logger.h"
#include "panellook.h"
#include "ui_checkupdatedlg.h"

CheckUpdateDlg::CheckUpdateDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::checkupdatedlg)
{
    ui->setupUi(this);
    PanelLook::apply(this, ui->label);
    connect(ui->tip_closebtn, &QPushButton::clicked, this, &QDialog::close);
    // Only this button signals a cancel; the close button of the result view just closes the
    // window.
    connect(ui->progress_btn, &QPushButton::clicked, this, [this] {
        emit cancelCheckUpdate();
        close();
    });
}

CheckUpdateDlg::~CheckUpdateDlg()
{
    delete ui;
}

void CheckUpdateDlg::setShowState(SHOW_STATE state)
{
    ui->progress_wd->setVisible(state == Checking);
    ui->tipWd->setVisible(state == Result);
}

void CheckUpdateDlg::setProgress(int progress)
{
    ui->progress_bar->setValue(progress);
}

void CheckUpdateDlg::setShowTip(const QString& text)
{
    ui->tip_txt_lab->setText(text);
}

// State 1 is a failed check, 2 means up to date and 3 closes the dialog without a result. Other
// values leave the view as it is.
void CheckUpdateDlg::onUpdateState(int state, const QString& remark)
{
    LOG_DEBUG() << "onUpdateState" << state;
    if (state == 3) {
        close();
        return;
    }
    if (state != 1 && state != 2)
        return;
    ui->tip_lab->setText(state == 1 ? tr("Couldn't check for updates") : tr("You're up to date!"));
    setShowTip(remark);
    setShowState(Result);
}

void CheckUpdateDlg::onUpdateProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // The total is not positive when the size is unknown, and the bar then stays put. 50 of 200
    // bytes gives 25; fractions are cut off.
    if (bytesTotal > 0)
        setProgress(int(double(bytesReceived) / double(bytesTotal) * 100.0));
}
