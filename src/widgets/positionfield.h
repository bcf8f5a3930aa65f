#ifndef POSITIONFIELD_H
#define POSITIONFIELD_H

#include "widgets/timespinbox.h"

// The player's position read-out. T gives it the keys to type a time: Return seeks
// there, Escape drops the typing, and either hands the keys back. The keys it has no
// use for go on to the window's key map, and it never steps the time by itself.
class PositionField : public TimeSpinBox
{
    Q_OBJECT

public:
    explicit PositionField(QWidget* parent = nullptr);

    // The player's position, shown unless a time is being typed.
    void showPosition(int frames);

signals:
    // Return or Escape ended the typing: the keys go back to the window.
    void finished();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    StepEnabled stepEnabled() const override { return StepNone; }

private:
    bool takesKey(const QKeyEvent* event) const;

    int m_position = 0;
};

#endif // POSITIONFIELD_H
