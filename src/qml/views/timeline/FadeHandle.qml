import QtQuick 2.15

// The corner knob that sets a fade's length by dragging along the clip.
MouseArea {
    id: knob

    property real frames: 1
    property int fade: 0
    property bool outSide: false
    property real startX: 0
    property int fadeAtPress: 0
    property int last: -1
    signal fadeDragged(int duration)

    width: 10
    height: 10
    anchors.top: parent ? parent.top : undefined
    hoverEnabled: true
    preventStealing: true
    cursorShape: Qt.PointingHandCursor

    onPressed: {
        startX = mapToItem(null, mouse.x, 0).x
        fadeAtPress = fade
        last = fade
    }
    onPositionChanged: {
        if (!pressed)
            return
        var moved = Math.round((mapToItem(null, mouse.x, 0).x - startX) / frames)
        var duration = Math.max(0, fadeAtPress + (outSide ? -moved : moved))
        if (duration !== last) {
            last = duration
            fadeDragged(duration)
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        color: knob.containsMouse || knob.pressed ? "white" : "#c0ffffff"
        border.color: "black"
    }
}
