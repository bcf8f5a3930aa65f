import QtQuick 2.12

// The on-video overlay shown when no filter has one of its own: nothing to see,
// nothing that takes the mouse or the keyboard.
Item {
}
