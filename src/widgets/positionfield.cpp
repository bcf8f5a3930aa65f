/*
 * Shares the keyboard between typing a time and the window's shortcuts. takesKey makes that
 * decision for both the shortcut override and the key press, so the two stages agree. The player's
 * position is remembered apart from the displayed value, ready to replace abandoned typing.
 */
#include "positionfield.h"

#include <QKeyEvent>

PositionField::PositionField(QWidget* parent)
    : TimeSpinBox(parent)
{
}

void PositionField::showPosition(int frames)
{
    // Stored even while a time is typed, so Escape returns to the latest position, not the one
    // where typing began.
    m_position = frames;
    if (!isEditing())
        setValue(frames);
}

bool PositionField::takesKey(const QKeyEvent* event) const
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Backspace
        || key == Qt::Key_Delete)
        return true;
    // Checked before the modifier test below, which would refuse these Ctrl combinations.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::SelectAll))
        return true;
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->modifiers() & commands)
        return false;
    // The cursor moves through a time being typed; before that these keys move the player.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)
        return isEditing();
    const QString text = event->text();
    // One typed character at most: "5" and ":" pass, "a" and the empty text of a bare Shift do
    // not.
    return text.size() == 1 && (text.at(0).isDigit() || QStringLiteral(":;.").contains(text.at(0)));
}

bool PositionField::event(QEvent* event)
{
    // A window shortcut (Ctrl+Z) is not overridden by a key the field leaves.
    if (event->type() == QEvent::ShortcutOverride && !takesKey(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return TimeSpinBox::event(event);
}

void PositionField::keyPressEvent(QKeyEvent* event)
{
    if (!takesKey(event)) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit editingFinished();
        setValue(m_position);
        emit finished();
        return;
    }
    TimeSpinBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit finished();
}

void PositionField::focusOutEvent(QFocusEvent* event)
{
    TimeSpinBox::focusOutEvent(event);
    // A time typed and left unentered was never the player's.
    if (!isEditing())
        setValue(m_position);
}
