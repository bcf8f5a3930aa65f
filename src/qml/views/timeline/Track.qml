import QtQuick 2.15
import QtQml.Models 2.15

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

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.darker(view.backgroundColor, 1.5)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            view.currentTrack = trackRoot.trackIndex
            timeline.selection = []
            if (mouse.button === Qt.RightButton)
                view.openTrackMenu(mouse)
        }
        onDoubleClicked: timeline.position = Math.round(mouse.x / view.pxPerFrame)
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
    }
}
