/*
 * Fills a caption-less BaseDialog with the name, version and date constants and makes its upper
 * part a drag handle. The constructor loads the generated form into mainFrame() first, because the
 * window is then sized and rounded around that frame. One button closes the window, the other
 * passes it to UpdateManage for the check. A language change sets the translated texts again one
 * by one.
 */
#include "aboutdialog.h"

#include "ui_aboutdialog.h"
#include "updates/updatemanage.h"

#include <QCoreApplication>
#include <QResizeEvent>

namespace {
const char* kAppName = "Qovra";
const char* kVersion = "0.2.1";
const char* kReleaseDate = "2022/01/27";
// The caption is hidden; its height only sets the drag zone.
const int kDragZoneHeight = 365;
const int kBorderRadius = 16;
}

AboutDialog::AboutDialog(QWidget* parent)
    : BaseDialog(parent, true)
    , ui(new Ui::AboutDialog)
{
    m_allowClosingKeys = true;
    // Hidden before the calls below, so setCaptionHeight() only stores 365, adjustToContent() adds
    // no caption height and setBorderRadius() rounds all four corners.
    setCaptionVisible(false);
    setMovable(true);
    setCaptionHeight(kDragZoneHeight);
    ui->setupUi(mainFrame());
    adjustToContent();
    setBorderRadius(kBorderRadius);
    setWindowTitle(tr("About %1").arg(kAppName));

    ui->labelAppName->setText(kAppName);
    ui->labelVersion->setText(kVersion);
    ui->labelDate->setText(kReleaseDate);

    connect(ui->closeBtn, &QPushButton::clicked, this, &AboutDialog::onCloseClicked);
    connect(ui->checkUpdateBtn, &QPushButton::clicked, this,
            &AboutDialog::onCheckUpdateBtnClicked);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::onCloseClicked()
{
    close();
}

void AboutDialog::onCheckUpdateBtnClicked()
{
    UpdateManage::instance()->checkWithDialog(this);
}

void AboutDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ui->closeBtn->move(width() - ui->closeBtn->width() - 55, 20);
}

void AboutDialog::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::LanguageChange) {
        QWidget::changeEvent(event);
        return;
    }
    ui->closeBtn->setToolTip(tr("Close"));
    ui->labelAppName->setText(tr("Qovra"));
    ui->label_3->setText(tr("Version:"));
    ui->label_4->setText(tr("Updated: "));
    ui->checkUpdateBtn->setText(tr("Check for Updates >"));
    QCoreApplication::processEvents();
}
