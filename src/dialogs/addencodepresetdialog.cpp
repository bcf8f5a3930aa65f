/*
 * Wraps a generated form and passes text in and out of its two edits unchanged, so an empty name
 * or malformed property lines come back exactly as typed.
 */
#include "addencodepresetdialog.h"

#include "ui_addencodepresetdialog.h"

AddEncodePresetDialog::AddEncodePresetDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::AddEncodePresetDialog)
{
    ui->setupUi(this);
}

AddEncodePresetDialog::~AddEncodePresetDialog()
{
    delete ui;
}

void AddEncodePresetDialog::setProperties(const QString& text)
{
    ui->propertiesEdit->setPlainText(text);
}

QString AddEncodePresetDialog::presetName() const
{
    return ui->nameEdit->text();
}

QString AddEncodePresetDialog::properties() const
{
    return ui->propertiesEdit->toPlainText();
}
