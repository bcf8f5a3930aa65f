/*
 * Shows the release notes with a single way on, the update button, and swallows close events and
 * key presses.
 */
#include "upgradeforcedlg.h"

#include "panellook.h"
#include "ui_upgradeforcedlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

UpgradeForceDlg::UpgradeForceDlg(QWidget* parent)
    : PanelDialog(parent)
    , ui(new Ui::UpgradeForceDlg)
{
    ui->setupUi(this);
    PanelLook::apply(this, ui->widget, Qt::Popup);
    connect(ui->updateBtnLabel, &QPushButton::clicked, this, &UpgradeForceDlg::onUpdateClicked);
}

UpgradeForceDlg::~UpgradeForceDlg()
{
    delete ui;
}

void UpgradeForceDlg::setReleaseNotes(const QString& notes)
{
    ui->releaseNotesText->setPlainText(notes);
}

void UpgradeForceDlg::onUpdateClicked()
{
    // Hiding is what ends a running exec(), because the close that follows reaches closeEvent and
    // is ignored.
    hide();
    close();
}

void UpgradeForceDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void UpgradeForceDlg::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}
