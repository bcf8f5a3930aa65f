#ifndef TRANSCODEDIALOG_H
#define TRANSCODEDIALOG_H

#include <QDialog>

namespace Ui {
class TranscodeDialog;
}

// The choices of a conversion to an edit-friendly format: the format on a
// slider and, under Advanced, sub-clip, deinterlacing, frame rate and BT.709.
// It only collects them; the caller builds the job.
class TranscodeDialog : public QDialog
{
    Q_OBJECT
public:
    TranscodeDialog(const QString& message, bool isProgressive, QWidget* parent = nullptr);
    ~TranscodeDialog() override;

    // 0 lossy, 1 intermediate, 2 lossless.
    int format() const { return m_format; }
    bool isCheckBoxChecked() const { return m_isChecked; }
    void showCheckBox();
    bool isDeinterlaceChecked() const;
    bool isFpsOverrideChecked() const;
    double fpsValue() const;
    QString frameRateConversion() const;
    bool isConvert709Checked() const;
    void setConvert709Checked(bool checked);
    void showSubclipCheckBox();
    bool isSubclipChecked() const;
    void setSubclipChecked(bool checked);

private slots:
    void on_horizontalSlider_valueChanged(int position);
    void on_checkBox_clicked(bool checked);
    void on_advancedCheckBox_clicked(bool checked);

private:
    Ui::TranscodeDialog* ui;
    int m_format;
    bool m_isChecked;
    bool m_isProgressive;
};

#endif
