#ifndef SYSTEMSYNCDIALOG_H
#define SYSTEMSYNCDIALOG_H

#include <QDialog>

namespace Ui {
class SystemSyncDialog;
}

// Shifts the preview's video against its audio. The offset is stored in the
// settings and takes effect when the preview consumer is rebuilt.
class SystemSyncDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SystemSyncDialog(QWidget* parent = nullptr);
    ~SystemSyncDialog() override;

    // Stores the offset and rebuilds the consumer when it changed.
    void setDelay(int ms);

private slots:
    void on_syncSlider_sliderReleased();
    void on_syncSpinBox_editingFinished();
    void on_buttonBox_rejected();
    void on_undoButton_clicked();
    void on_syncSpinBox_valueChanged(int value);
    void on_applyButton_clicked();

private:
    Ui::SystemSyncDialog* ui;
    int m_oldValue;
};

#endif
