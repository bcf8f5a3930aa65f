#ifndef ABOUTDIALOG_H
#define ABOUTDIALOG_H

#include "dialogs/basedialog.h"

namespace Ui {
class AboutDialog;
}

// The About window: name, version and release date, a close button and the
// entry to the interactive update check.
class AboutDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

public slots:
    void onCloseClicked();
    void onCheckUpdateBtnClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ui::AboutDialog* ui;
};

#endif
