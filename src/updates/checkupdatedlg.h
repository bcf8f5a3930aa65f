#ifndef CHECKUPDATEDLG_H
#define CHECKUPDATEDLG_H

#include <QDialog>

namespace Ui {
class checkupdatedlg;
}

// The small window of the update check started from the Help menu or the
// About dialog: a progress view while checking, then the result.
class CheckUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    enum SHOW_STATE { Checking = 1, Result = 2 };

    explicit CheckUpdateDlg(QWidget* parent = nullptr);
    ~CheckUpdateDlg() override;

signals:
    void cancelCheckUpdate();

public slots:
    void setShowState(SHOW_STATE state);
    void setProgress(int progress);
    void setShowTip(const QString& text);
    void onUpdateState(int state, const QString& remark);
    void onUpdateProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    Ui::checkupdatedlg* ui;
};

#endif
