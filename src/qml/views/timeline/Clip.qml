import QtQuick 2.15
import Kadrion.Controls 1.0

// One entry of a track: a clip, a transition or a gap. Clips move by dragging
// their body, trim by their edges and fade by their top corners.
Rectangle {
    id: clipRoot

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
    // The track sets these for the clips in view only, so scrolling and zooming
    // cost what is shown, not the length of the timeline.
    property real pxPerFrame: 1
    property bool inView: false
    property int cullStamp: 0
    // The handles, pictures and name are made when the view grants them, a few
    // at a time, and kept while the clip is out of sight.
    property bool detailed: false
    property bool detailsQueued: false
    readonly property bool dragging: details.item ? details.item.dragActive : false

    signal moveRequested(var clip, int position, int toTrack)

    function place() {
        pxPerFrame = view.pxPerFrame
        x = start * pxPerFrame
        width = Math.max(1, duration * pxPerFrame)
    }
    onStartChanged: if (inView) place()
    onDurationChanged: if (inView) place()

    y: 0
    height: track ? track.height : 0
    visible: !isBlank && inView
    z: dragging ? 10 : (selected ? 2 : 1)
    radius: 0
    clip: false
    color: isTransition ? "transparent" : (isAudio ? "#3d8b5a" : "#3f6ea8")
    opacity: hidden ? 0.5 : (dragging ? 0.8 : 1.0)
    border.width: selected ? 2 : 1
    border.color: selected ? view.selectionColor : Qt.darker(color, 1.6)

    // Off screen or too narrow to touch, a clip is only its box.
    Loader {
        id: details
        anchors.fill: parent
        active: clipRoot.detailed
        visible: clipRoot.width >= 8
        sourceComponent: Item {
            readonly property bool dragActive: bodyArea.drag.active

            Loader {
                id: thumbnails
                anchors.fill: parent
                anchors.margins: 1
                active: !clipRoot.isAudio && !clipRoot.isTransition && settings.timelineShowThumbnails
                        && clipRoot.hash !== "" && clipRoot.width > 24
                sourceComponent: Row {
                    id: strip
                    // The last picture may reach past the clip's end.
                    clip: true
                    readonly property real frameWidth: Math.max(16, height * profile.aspectRatio)
                    readonly property int count: Math.max(1, Math.min(24, Math.ceil(width / frameWidth)))
                    Repeater {
                        model: strip.count
                        TimelineImage {
                            width: strip.frameWidth
                            height: strip.height
                            inPoint: clipRoot.inPoint
                            outPoint: clipRoot.outPoint
                            position: index
                            framenum: strip.count
                            sMltService: clipRoot.service
                            sClipResource: clipRoot.resource
                            sHash: clipRoot.hash
                        }
                    }
                }
            }

            Loader {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: clipRoot.isAudio ? parent.height - 2 : parent.height / 2
                active: !clipRoot.isTransition && settings.timelineShowWaveforms && clipRoot.levels !== undefined
                        && clipRoot.levels !== null
                sourceComponent: TimelineWaveform {
                    levels: clipRoot.levels
                    inPoint: Math.round(clipRoot.inPoint * 25 / Math.max(1, profile.fps))
                    outPoint: Math.round(clipRoot.outPoint * 25 / Math.max(1, profile.fps))
                    fillColor: clipRoot.isAudio ? "#8fe0a6" : "#9ec4ee"
                    active: clipRoot.inView
                }
            }

            Loader {
                anchors.fill: parent
                active: clipRoot.isTransition
                sourceComponent: TimelineTransition {
                    colorA: "#3f6ea8"
                    colorB: "#6f9fd8"
                    colorBk: view.backgroundColor
                }
            }

            // Fade shapes: the share of the clip that fades.
            TimelineTriangle {
                visible: clipRoot.fadeIn > 0 && !clipRoot.isTransition
                anchors.left: parent.left
                anchors.top: parent.top
                width: Math.min(parent.width, clipRoot.fadeIn * clipRoot.pxPerFrame)
                height: parent.height
                opacity: 0.5
            }
            TimelineTriangle {
                visible: clipRoot.fadeOut > 0 && !clipRoot.isTransition
                anchors.right: parent.right
                anchors.top: parent.top
                width: Math.min(parent.width, clipRoot.fadeOut * clipRoot.pxPerFrame)
                height: parent.height
                opacity: 0.5
                transform: Scale { origin.x: width / 2; xScale: -1 }
            }

            MouseArea {
                id: bodyArea
                property point pressed
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                enabled: !clipRoot.locked
                drag.target: clipRoot.isTransition ? null : clipRoot
                drag.axis: Drag.XAndYAxis
                drag.threshold: 4
                onPressed: {
                    pressed = mapToItem(null, mouse.x, mouse.y)
                    clipRoot.view.select(clipRoot.trackIndex, clipRoot.clipIndex, mouse.modifiers)
                    if (mouse.button === Qt.RightButton)
                        clipRoot.view.openClipMenu(clipRoot, mouse)
                }
                onPositionChanged: if (drag.active) clipRoot.view.snapDrag(clipRoot)
                onReleased: {
                    // The place follows the mouse, not the item, which starts late by the drag threshold.
                    var wasDragged = drag.active
                    var now = mapToItem(null, mouse.x, mouse.y)
                    clipRoot.place()
                    clipRoot.y = 0
                    if (!wasDragged)
                        return
                    var position = clipRoot.view.snapMove(clipRoot, clipRoot.start + Math.round((now.x - pressed.x) / clipRoot.pxPerFrame))
                    var toTrack = clipRoot.trackIndex + Math.round((now.y - pressed.y) / clipRoot.height)
                    clipRoot.moveRequested(clipRoot, Math.max(0, position), toTrack)
                }
                onDoubleClicked: timeline.position = clipRoot.start
            }

            TrimHandle {
                id: inHandle
                property int gestureClip: 0
                anchors.left: parent.left
                visible: !clipRoot.locked && !clipRoot.isTransition && clipRoot.width > 12
                view: clipRoot.view
                frames: clipRoot.pxPerFrame
                edge: clipRoot.start
                onPressed: gestureClip = clipRoot.clipIndex
                trim: function(delta) {
                    return timeline.trimClipIn(clipRoot.trackIndex, clipRoot.clipIndex, inHandle.gestureClip, delta, clipRoot.view.ripple)
                }
                onFinished: timeline.commitTrimCommand()
            }
            TrimHandle {
                anchors.right: parent.right
                visible: !clipRoot.locked && !clipRoot.isTransition && clipRoot.width > 12
                view: clipRoot.view
                frames: clipRoot.pxPerFrame
                outSide: true
                edge: clipRoot.start + clipRoot.duration
                trim: function(delta) {
                    return timeline.trimClipOut(clipRoot.trackIndex, clipRoot.clipIndex, delta, clipRoot.view.ripple)
                }
                onFinished: timeline.commitTrimCommand()
            }

            // The name and the fade knobs need room: most clips of a zoomed-out
            // timeline never show them.
            Item {
                anchors.fill: parent
                visible: !clipRoot.isTransition && clipRoot.width > 30
                Item {
                    property string text
                    property int elide
                    property color color
                    property int style
                    property color styleColor
                    property font font
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.leftMargin: 4 + (clipRoot.fadeIn > 0 ? Math.min(parent.width, clipRoot.fadeIn * clipRoot.pxPerFrame) : 0)
                    anchors.topMargin: 2
                    width: Math.max(0, parent.width - anchors.leftMargin - 4)
                    elide: Text.ElideRight
                    text: clipRoot.clipName
                    color: "white"
                    style: Text.Outline
                    styleColor: "#80000000"
                    font.pixelSize: 11
                }

                FadeHandle {
                    anchors.left: parent.left
                    anchors.leftMargin: Math.min(clipRoot.width - width, clipRoot.fadeIn * clipRoot.pxPerFrame)
                    visible: !clipRoot.locked
                    fade: clipRoot.fadeIn
                    frames: clipRoot.pxPerFrame
                    onFadeDragged: function(duration) {
                        timeline.fadeIn(clipRoot.trackIndex, clipRoot.clipIndex, Math.max(0, Math.min(clipRoot.duration, duration)))
                    }
                }
                FadeHandle {
                    anchors.right: parent.right
                    anchors.rightMargin: Math.min(clipRoot.width - width, clipRoot.fadeOut * clipRoot.pxPerFrame)
                    visible: !clipRoot.locked
                    fade: clipRoot.fadeOut
                    frames: clipRoot.pxPerFrame
                    outSide: true
                    onFadeDragged: function(duration) {
                        timeline.fadeOut(clipRoot.trackIndex, clipRoot.clipIndex, Math.max(0, Math.min(clipRoot.duration, duration)))
                    }
                }
            }
        }
    }
}
