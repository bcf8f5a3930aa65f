import QtQuick 2.15
import Kadrion.Controls 1.0

// One entry of a track: a clip, a transition or a gap. Clips move by dragging
// their body, trim by their edges and fade by their top corners.
Rectangle {
    id: clip

    property var view
    property var track
    property int trackIndex: 0
    property int clipIndex: 0
    property string clipName: ""
    property string resource: ""
    property string service: ""
    property string hash: ""
    property bool isBlank: false
    property bool isTransition: false
    property bool isAudio: false
    property bool hidden: false
    property bool locked: false
    property int start: 0
    property int duration: 0
    property int inPoint: 0
    property int outPoint: 0
    property int fadeIn: 0
    property int fadeOut: 0
    property var levels
    property bool selected: false
    readonly property real pxPerFrame: view.pxPerFrame
    readonly property bool inView: x + width >= view.viewLeft && x <= view.viewRight
    readonly property bool dragging: bodyArea.drag.active

    signal moveRequested(var clip, int position, int toTrack)

    x: start * pxPerFrame
    y: 0
    width: Math.max(1, duration * pxPerFrame)
    height: track ? track.height : 0
    visible: !isBlank && inView
    z: dragging ? 10 : (selected ? 2 : 1)
    radius: 2
    clip: true
    color: isTransition ? "transparent" : (isAudio ? "#3d8b5a" : "#3f6ea8")
    opacity: hidden ? 0.5 : (dragging ? 0.8 : 1.0)
    border.width: selected ? 2 : 1
    border.color: selected ? view.selectionColor : Qt.darker(color, 1.6)

    Loader {
        id: thumbnails
        anchors.fill: parent
        anchors.margins: 1
        active: clip.inView && !clip.isAudio && !clip.isTransition && settings.timelineShowThumbnails
                && clip.hash !== "" && clip.width > 24
        sourceComponent: Row {
            id: strip
            readonly property real frameWidth: Math.max(16, height * profile.aspectRatio)
            readonly property int count: Math.max(1, Math.min(24, Math.ceil(width / frameWidth)))
            Repeater {
                model: strip.count
                TimelineImage {
                    width: strip.frameWidth
                    height: strip.height
                    inPoint: clip.inPoint
                    outPoint: clip.outPoint
                    position: index
                    framenum: strip.count
                    sMltService: clip.service
                    sClipResource: clip.resource
                    sHash: clip.hash
                }
            }
        }
    }

    Loader {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: clip.isAudio ? parent.height - 2 : parent.height / 2
        active: clip.inView && !clip.isTransition && settings.timelineShowWaveforms && clip.levels !== undefined
                && clip.levels !== null
        sourceComponent: TimelineWaveform {
            levels: clip.levels
            inPoint: Math.round(clip.inPoint * 25 / Math.max(1, profile.fps))
            outPoint: Math.round(clip.outPoint * 25 / Math.max(1, profile.fps))
            fillColor: clip.isAudio ? "#8fe0a6" : "#9ec4ee"
            active: clip.inView
        }
    }

    TimelineTransition {
        anchors.fill: parent
        visible: clip.isTransition
        colorA: "#3f6ea8"
        colorB: "#6f9fd8"
        colorBk: view.backgroundColor
    }

    Text {
        visible: !clip.isTransition && clip.width > 30
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 4 + fadeInShape.width
        anchors.topMargin: 2
        width: parent.width - 8
        elide: Text.ElideRight
        text: clip.clipName
        color: "white"
        style: Text.Outline
        styleColor: "#80000000"
        font.pixelSize: 11
    }

    // Fade shapes: the share of the clip that fades.
    TimelineTriangle {
        id: fadeInShape
        visible: clip.fadeIn > 0 && !clip.isTransition
        anchors.left: parent.left
        anchors.top: parent.top
        width: Math.min(parent.width, clip.fadeIn * clip.pxPerFrame)
        height: parent.height
        opacity: 0.5
    }
    TimelineTriangle {
        visible: clip.fadeOut > 0 && !clip.isTransition
        anchors.right: parent.right
        anchors.top: parent.top
        width: Math.min(parent.width, clip.fadeOut * clip.pxPerFrame)
        height: parent.height
        opacity: 0.5
        transform: Scale { origin.x: width / 2; xScale: -1 }
    }

    MouseArea {
        id: bodyArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        enabled: !clip.locked
        drag.target: clip.isTransition ? null : clip
        drag.axis: Drag.XAndYAxis
        drag.threshold: 4
        property int startTrack: 0
        onPressed: {
            view.select(clip.trackIndex, clip.clipIndex, mouse.modifiers)
            if (mouse.button === Qt.RightButton)
                view.openClipMenu(clip, mouse)
        }
        onPositionChanged: if (drag.active) view.snapDrag(clip)
        onReleased: {
            if (!drag.active && clip.x === clip.start * clip.pxPerFrame && clip.y === 0)
                return
            var position = Math.max(0, Math.round(clip.x / clip.pxPerFrame))
            var toTrack = clip.trackIndex + Math.round(clip.y / clip.height)
            clip.moveRequested(clip, position, toTrack)
            clip.x = Qt.binding(function() { return clip.start * clip.pxPerFrame })
            clip.y = 0
        }
        onDoubleClicked: timeline.position = clip.start
    }

    TrimHandle {
        id: inHandle
        property int gestureClip: 0
        anchors.left: parent.left
        visible: !clip.locked && !clip.isTransition && clip.width > 12
        view: clip.view
        frames: clip.pxPerFrame
        edge: clip.start
        onPressed: gestureClip = clip.clipIndex
        trim: function(delta) {
            return timeline.trimClipIn(clip.trackIndex, clip.clipIndex, inHandle.gestureClip, delta, clip.view.ripple)
        }
        onFinished: timeline.commitTrimCommand()
    }
    TrimHandle {
        anchors.right: parent.right
        visible: !clip.locked && !clip.isTransition && clip.width > 12
        view: clip.view
        frames: clip.pxPerFrame
        outSide: true
        edge: clip.start + clip.duration
        trim: function(delta) {
            return timeline.trimClipOut(clip.trackIndex, clip.clipIndex, delta, clip.view.ripple)
        }
        onFinished: timeline.commitTrimCommand()
    }

    FadeHandle {
        anchors.left: parent.left
        anchors.leftMargin: Math.min(clip.width - width, clip.fadeIn * clip.pxPerFrame)
        visible: !clip.locked && !clip.isTransition && clip.width > 30
        fade: clip.fadeIn
        frames: clip.pxPerFrame
        onFadeDragged: function(duration) {
            timeline.fadeIn(clip.trackIndex, clip.clipIndex, Math.max(0, Math.min(clip.duration, duration)))
        }
    }
    FadeHandle {
        anchors.right: parent.right
        anchors.rightMargin: Math.min(clip.width - width, clip.fadeOut * clip.pxPerFrame)
        visible: !clip.locked && !clip.isTransition && clip.width > 30
        fade: clip.fadeOut
        frames: clip.pxPerFrame
        outSide: true
        onFadeDragged: function(duration) {
            timeline.fadeOut(clip.trackIndex, clip.clipIndex, Math.max(0, Math.min(clip.duration, duration)))
        }
    }
}
