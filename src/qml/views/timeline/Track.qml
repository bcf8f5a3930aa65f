import QtQuick 2.15
import QtQml.Models 2.15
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
    property alias clipModel: clips
    // The colours of this track's clip boxes, drawn by the clips and the strip.
    readonly property color clipColor: isAudio ? "#3d8b5a" : "#3f6ea8"
    readonly property color transitionColor: "#6f9fd8"
    readonly property int lastEnd: clips.count > 0 ? endOf(clips.count - 1) : 0

    color: trackIndex === view.currentTrack ? Qt.lighter(view.backgroundColor, 1.25)
           : (trackIndex % 2 ? Qt.lighter(view.backgroundColor, 1.08) : view.backgroundColor)
    border.width: 0

    function endOf(row) {
        var item = clips.items.get(row).model
        return item.start + item.duration
    }

    function clipAt(row) {
        return row >= 0 && row < repeater.count ? repeater.itemAt(row) : null
    }

    // Shows and places only the clips in view that are wide enough to touch, or
    // selected; the strip draws the thinner ones.
    property var shown: []
    property int cullStamp: 0
    property var lastSpan: null
    // A drawn clip under the mouse gets an item, which then takes the mouse.
    property int hoveredRow: -1
    function cull(span) {
        span = span || view.viewSpan()
        lastSpan = span
        var px = span.px
        var selected = []
        var selection = view.selectionList
        for (var s = 0; s < selection.length; ++s)
            if (selection[s].y === trackIndex)
                selected.push(selection[s].x)
        if (hoveredRow >= 0)
            selected.push(hoveredRow)
        var rows = strip.rowsToShow(span.left, span.right, px, selected)
        var now = []
        var stamp = ++cullStamp
        for (var i = 0; i < rows.length; ++i) {
            var clip = repeater.itemAt(rows[i])
            if (!clip)
                continue
            clip.cullStamp = stamp
            if (!clip.inView)
                clip.inView = true
            // Written here rather than by the clip's place(): a clip whose row has
            // just gone may still be listed, and its functions are gone with the row.
            clip.pxPerFrame = px
            clip.x = clip.start * px
            clip.width = Math.max(1, clip.duration * px)
            if (!clip.detailed && !clip.isBlank)
                view.wantDetails(clip)
            now.push(clip)
        }
        for (var j = 0; j < shown.length; ++j) {
            var old = shown[j]
            if (old && old.cullStamp !== stamp) {
                old.inView = false
                if (old.detailed)
                    view.idleDetails(old)
            }
        }
        shown = now
    }
    function scheduleCull() { Qt.callLater(cull) }
    // A scroll changes both edges of the view, a zoom the scale and often the
    // left edge too: the clips are placed once for each new view.
    function followView() {
        if (view.holdView)
            return
        var span = view.viewSpan()
        if (lastSpan && span.left === lastSpan.left && span.right === lastSpan.right && span.px === lastSpan.px)
            return
        cull(span)
    }

    Connections {
        target: trackRoot.view
        function onSelectionListChanged() { trackRoot.scheduleCull() }
        function onViewLeftChanged() { trackRoot.followView() }
        function onViewRightChanged() { trackRoot.followView() }
        function onPxPerFrameChanged() { trackRoot.followView() }
        function onViewSettled() { trackRoot.followView() }
    }
    Connections {
        target: multitrack
        function onDataChanged() { trackRoot.scheduleCull() }
        function onRowsInserted() { trackRoot.scheduleCull() }
        function onRowsRemoved() { trackRoot.scheduleCull() }
        function onModelReset() { trackRoot.scheduleCull() }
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
            if (row >= 0 && row !== trackRoot.hoveredRow) {
                trackRoot.hoveredRow = row
                trackRoot.scheduleCull()
            }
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

    DelegateModel {
        id: clips
        model: multitrack
        rootIndex: view.trackModelIndex(trackRoot.trackIndex)
        delegate: Clip {
            view: trackRoot.view
            track: trackRoot
            trackIndex: trackRoot.trackIndex
            clipIndex: index
            clipName: model.name || ""
            resource: model.resource || ""
            service: model.mlt_service || ""
            hash: model.hash || ""
            isBlank: !!model.blank
            isTransition: !!model.isTransition
            isAudio: trackRoot.isAudio
            hidden: trackRoot.isHidden
            locked: trackRoot.isLocked
            start: model.start || 0
            duration: model.duration || 0
            inPoint: model["in"] || 0
            outPoint: model.out || 0
            fadeIn: model.fadeIn || 0
            fadeOut: model.fadeOut || 0
            levels: model.audioLevels
            selected: view.selectionVersion >= 0 && view.isSelected(trackRoot.trackIndex, index)
            onMoveRequested: function(item, position, toTrack) {
                view.moveClip(item, position, toTrack)
            }
        }
    }

    Repeater {
        id: repeater
        model: clips
        onItemAdded: trackRoot.scheduleCull()
    }
}
