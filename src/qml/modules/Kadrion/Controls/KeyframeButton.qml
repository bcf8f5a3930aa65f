import QtQuick 2.12
import QtQuick.Controls 2.12

// Switches a parameter between one value for the whole filter and keys over time.
ToggleButton {
    objectName: "keyframeButton"
    checkable: true
    text: "\u25C6"
    implicitWidth: 28
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: checked ? qsTr("Keyframes on: a change makes a key at the playhead")
                          : qsTr("Use keyframes for this parameter")
}
