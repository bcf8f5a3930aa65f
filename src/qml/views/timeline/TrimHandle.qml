import QtQuick 2.15

// A clip edge that trims while it is dragged: each mouse step asks the dock to
// trim by the frames moved since the last accepted step.
MouseArea {
    id: handle

    property var view
    property real frames: 1
    property bool outSide: false
    property int edge: 0
    property var trim
    property real startX: 0
    property int applied: 0
    signal finished()

    width: 7
    height: parent ? parent.height : 0
    hoverEnabled: true
    preventStealing: true
    cursorShape: Qt.SizeHorCursor

    onPressed: {
        startX = mapToItem(null, mouse.x, 0).x
        applied = 0
    }
    onPositionChanged: {
        if (!pressed)
            return
        var moved = Math.round((mapToItem(null, mouse.x, 0).x - startX) / frames)
        var target = view.snapFrame(edge + moved, edge)
        var total = outSide ? edge - target : target - edge
        var delta = total - applied
        if (delta !== 0 && trim(delta))
            applied += delta
    }
    onReleased: finished()
    onCanceled: finished()

    Rectangle {
        anchors.fill: parent
        color: handle.containsMouse || handle.pressed ? handle.view.selectionColor : "transparent"
        opacity: 0.7
    }
}
