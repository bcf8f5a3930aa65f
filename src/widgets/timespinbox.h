#ifndef TIMESPINBOX_H
#define TIMESPINBOX_H

#include <QLineEdit>
#include <QSpinBox>

class QRegExpValidator;

// A frame count shown and typed as the engine's SMPTE timecode of the current
// profile; plain frame counts and clock times are accepted as well.
class TimeSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit TimeSpinBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

private:
    QRegExpValidator* m_validator;
};

// Selects the whole timecode when the field gains focus, so typing replaces it.
class TimeSpinBoxLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TimeSpinBoxLineEdit(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_selectOnMousePress;
};

// The SMPTE timecode (drop-frame where the rate has it) of a frame count.
QString framesToTimecode(int frames);

#endif
