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

    // True from the first typed key until the typing is finished or abandoned.
    bool isEditing() const { return m_editing; }

signals:
    // Return was pressed on the field: the time it holds now.
    void timeEntered(int frames);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

private:
    QRegExpValidator* m_validator;
    bool m_editing = false;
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
