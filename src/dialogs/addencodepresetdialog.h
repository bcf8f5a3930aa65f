#ifndef ADDENCODEPRESETDIALOG_H
#define ADDENCODEPRESETDIALOG_H

#include <QDialog>

namespace Ui {
class AddEncodePresetDialog;
}

// Names a new custom export preset and lets the user edit its property lines.
class AddEncodePresetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddEncodePresetDialog(QWidget* parent = nullptr);
    ~AddEncodePresetDialog() override;

    void setProperties(const QString& text);
    QString presetName() const;
    QString properties() const;

private:
    Ui::AddEncodePresetDialog* ui;
};

#endif
