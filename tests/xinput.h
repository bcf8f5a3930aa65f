#ifndef XINPUT_H
#define XINPUT_H

#include <QPoint>
#include <QString>
#include <Qt>
#include <functional>

// Real input for the tests that drive the program as a hand does: pointer and keys
// are sent to the X server through XTest, so they reach the window through Qt's
// own event handling, drag and drop, the QQuickWidget and QML focus.
//
// Each call sends from a thread of its own and returns once the program has handled
// what was sent, so Qt's drag loop and modal loops run meanwhile. Coordinates are
// global screen coordinates. Keys go to the window with the input focus: show the
// window, activate it and wait for it to be active first. Calls return false when
// the program did not take the input in time (the reason is logged).
namespace XInput {

// True on an X display that has the XTest extension.
bool available();

bool move(QPoint global);
bool press(Qt::MouseButton button = Qt::LeftButton);
bool release(Qt::MouseButton button = Qt::LeftButton);
bool click(QPoint global, Qt::MouseButton button = Qt::LeftButton);
bool doubleClick(QPoint global);

// Press at from, a few moves on the way, a rest at to, release there.
bool drag(QPoint from, QPoint to, int steps = 12, Qt::KeyboardModifiers mods = Qt::NoModifier);
// The same; atRest runs on the window's thread while the pointer rests at to, before the release.
bool dragHolding(QPoint from, QPoint to, const std::function<void()>& atRest, int steps = 12);

// An X keysym name ("Return", "Tab", "Escape", "Right", "z", "F1") with modifiers held.
bool key(const QString& keysym, Qt::KeyboardModifiers mods = Qt::NoModifier);
// Plain text, a key a character (ASCII).
bool type(const QString& text);

// Returns once the program has handled all that was sent before.
bool sync();

} // namespace XInput

#endif // XINPUT_H
