import QtQuick 2.15
import Kadrion.Controls 1.0

// One track row: its clips, transitions and gaps from the model's children
// of the track.
Rectangle {
    id: trackRoot

    property var view
    property int trackIndex: 0
    property bool isAudio: false
    property bool isHidden: false
    property bool isLocked: false
    // The colours of this track's clip boxes, drawn by the clips and the strip.
    readonly property color clipColor: isAudio ? "#3d8b5a" : "#3f6ea8"
    readonly property color transitionColor: "#6f9fd8"

    // The current track is tinted with the selection colour, every other one
    // with a trace of the text colour: both show on light and dark palettes.
    color: trackIndex === view.currentTrack ? Qt.tint(view.backgroundColor, tinge(view.selectionColor, 0.18))
           : (trackIndex % 2 ? Qt.tint(view.backgroundColor, tinge(view.textColor, 0.05)) : view.backgroundColor)
    function tinge(colour, alpha) {
        return Qt.rgba(colour.r, colour.g, colour.b, alpha)
    }

    function endFrame() {
        return strip.endFrame()
    }
    function nearestEdge(frame, except, within) {
        return strip.nearestEdge(frame, except, within)
    }

    // A drawn clip under the mouse gets an item, which then takes the mouse.
    property int hoveredRow: -1
    function keptRows(selection, hovered) {
        var rows = []
        for (var s = 0; s < selection.length; ++s)
            if (selection[s].y === trackIndex)
                rows.push(selection[s].x)
        if (hovered >= 0)
            rows.push(hovered)
        return rows
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.darker(view.backgroundColor, 1.5)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        // Also on entering, which moves no position.
        onMouseXChanged: {
            var row = strip.drawnRowAt(mouseX)
            if (row >= 0 && row !== trackRoot.hoveredRow)
                trackRoot.hoveredRow = row
        }
        onPressed: {
            view.currentTrack = trackRoot.trackIndex
            var row = strip.drawnRowAt(mouse.x)
            if (row >= 0 && mouse.button === Qt.LeftButton) {
                view.select(trackRoot.trackIndex, row, mouse.modifiers)
                return
            }
            timeline.selection = []
            if (mouse.button === Qt.RightButton)
                view.openTrackMenu(mouse)
        }
        onDoubleClicked: timeline.position = Math.round(mouse.x / view.pxPerFrame)
    }

    TimelineClipStrip {
        id: strip
        width: parent.width
        height: parent.height
        model: multitrack
        rootIndex: view.trackModelIndex(trackRoot.trackIndex)
        minimumWidth: 40
        color: trackRoot.clipColor
        transitionColor: trackRoot.transitionColor
        opacity: trackRoot.isHidden ? 0.5 : 1.0
    }

    TimelineClipPool {
        id: clips
        width: parent.width
        height: parent.height
        model: multitrack
        rootIndex: strip.rootIndex
        strip: strip
        viewLeft: trackRoot.view.viewLeft
        viewRight: trackRoot.view.viewRight
        pxPerFrame: trackRoot.view.pxPerFrame
        keptRows: trackRoot.keptRows(trackRoot.view.selectionList, trackRoot.hoveredRow)
        roles: ({
            "name": "clipName", "resource": "resource", "mlt_service": "service", "hash": "hash",
            "blank": "isBlank", "isTransition": "isTransition", "start": "start", "duration": "duration",
            "in": "inPoint", "out": "outPoint", "fadeIn": "fadeIn", "fadeOut": "fadeOut",
            "audioLevels": "levels"
        })
        delegate: Clip {
            view: trackRoot.view
            track: trackRoot
            trackIndex: trackRoot.trackIndex
            isAudio: trackRoot.isAudio
            hidden: trackRoot.isHidden
            locked: trackRoot.isLocked
            selected: view.selectionVersion >= 0 && clipIndex >= 0 && view.isSelected(trackRoot.trackIndex, clipIndex)
            onMoveRequested: function(item, position, toTrack) {
                view.moveClip(item, position, toTrack)
            }
        }
    }
}
