#ifndef DURATIONDIALOG_H
#define DURATIONDIALOG_H

#include <QDialog>

class TimeSpinBox;

// Asks for a length in frames, shown and edited as timecode of the project.
class DurationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DurationDialog(QWidget* parent = nullptr);

    void setFrames(int frames);
    int frames() const;

private:
    TimeSpinBox* m_spinBox;
};

#endif
