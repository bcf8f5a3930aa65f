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
    // The track's pool of clip items sets these and the place of the clips in
    // view, so scrolling and zooming cost what is shown, not the length of the
    // timeline.
    property real pxPerFrame: 1
    property bool inView: false
    // The part of the clip in view, in its own pixels: pictures and sound are
    // made for it alone, so a long clip zoomed in costs what a view shows.
    property real shownLeft: 0
    property real shownRight: 0
    // The handles, pictures and name are made when the view grants them, a few
    // at a time, and kept for the next clips the item shows.
    property bool detailed: false
    property bool detailsQueued: false
    readonly property bool dragging: details.item ? details.item.dragActive : false
    // While the mouse holds the clip, the item stays with it however thin it gets.
    readonly property bool held: details.item ? details.item.pressed : false

    signal moveRequested(var clip, int position, int toTrack)

    // A knob at a top corner that sets a fade; lit while the mouse is on it.
    component FadeKnob: Rectangle {
        property bool lit: false
        y: 1
        width: 8
        height: 8
        radius: 4
        color: lit ? "white" : "#c0ffffff"
        border.color: "black"
    }

    // Told by the pool once the clip, its place or its shown part changed.
    function laidOut() {
        if (details.item && details.item.pictures)
            details.item.pictures.refresh()
    }

    function place() {
        pxPerFrame = view.pxPerFrame
        x = start * pxPerFrame
        width = Math.max(1, duration * pxPerFrame)
    }
    onInViewChanged: if (inView && !detailed && !isBlank) view.wantDetails(clipRoot)

    y: 0
    height: track ? track.height : 0
    visible: !isBlank && inView
    z: dragging ? 10 : (selected ? 2 : 1)
    radius: 0
    clip: false
    color: isTransition || !track ? "transparent" : track.clipColor
    opacity: hidden ? 0.5 : (dragging ? 0.8 : 1.0)
    border.width: selected ? 2 : 1
    border.color: selected ? view.selectionColor : Qt.darker(color, 1.6)

    // Off screen, a clip is only its box.
    Loader {
        id: details
        anchors.fill: parent
        active: clipRoot.detailed
        sourceComponent: Item {
            readonly property bool dragActive: bodyArea.drag.active
            readonly property bool pressed: bodyArea.pressed

            readonly property var pictures: thumbnails.item

            Loader {
                id: thumbnails
                anchors.fill: parent
                anchors.margins: 1
                active: !clipRoot.isAudio && !clipRoot.isTransition && settings.timelineShowThumbnails
                        && clipRoot.hash !== "" && clipRoot.width > 24
                sourceComponent: Item {
                    id: strip
                    // The last picture may reach past the clip's end.
                    clip: true
                    readonly property real frameWidth: Math.max(16, height * profile.aspectRatio)
                    // The pictures made, left to right, and of which media.
                    property var made: []
                    property string media: ""

                    Component {
                        id: picture
                        TimelineImage {
                            width: strip.frameWidth
                            height: strip.height
                            position: 0
                            framenum: 1
                        }
                    }

                    // One picture for each place in view, showing a frame near its
                    // middle. A picture keeps the frame it was made for: one still
                    // within the middle half of a place stays there, so scrolls and
                    // zooms make few new ones. New frames lie on a grid of a power
                    // of two, which clips of one source share.
                    function refresh() {
                        var px = Math.max(1e-6, clipRoot.pxPerFrame)
                        var perPicture = frameWidth / px
                        var grid = Math.pow(2, Math.max(0, Math.floor(Math.log(perPicture / 2) / Math.LN2)))
                        var from = Math.floor(clipRoot.shownLeft / frameWidth)
                        var to = Math.ceil(clipRoot.shownRight / frameWidth)
                        var shownMedia = [clipRoot.hash, clipRoot.resource, clipRoot.service].join("|")
                        var old = made
                        if (shownMedia !== media) {
                            forget(made, 0)
                            old = []
                        }
                        var next = []
                        var j = 0
                        for (var k = from; k < to; ++k) {
                            var middle = clipRoot.inPoint + (k + 0.5) * perPicture
                            var frame = Math.max(clipRoot.inPoint,
                                                 Math.min(clipRoot.outPoint, Math.round(middle / grid) * grid))
                            var low = Math.min(frame, middle - perPicture / 4)
                            var high = Math.max(frame, middle + perPicture / 4)
                            while (j < old.length && old[j].inPoint < low)
                                old[j++].destroy()
                            var item
                            if (j < old.length && old[j].inPoint <= high) {
                                item = old[j++]
                                item.x = k * frameWidth
                            } else {
                                item = picture.createObject(strip, {
                                    "x": k * frameWidth, "inPoint": frame, "outPoint": frame,
                                    "sMltService": clipRoot.service, "sClipResource": clipRoot.resource,
                                    "sHash": clipRoot.hash
                                })
                            }
                            next.push(item)
                        }
                        forget(old, j)
                        made = next
                        media = shownMedia
                    }
                    function forget(pictures, from) {
                        for (var i = from; i < pictures.length; ++i)
                            pictures[i].destroy()
                    }
                    onFrameWidthChanged: refresh()
                    Component.onCompleted: refresh()
                }
            }

            // The Loader takes its size from the waveform, so a clip without sound
            // works out no place for it as the view zooms.
            Loader {
                id: sound
                active: !clipRoot.isTransition && settings.timelineShowWaveforms && clipRoot.levels !== undefined
                        && clipRoot.levels !== null
                sourceComponent: TimelineWaveform {
                    // Whole frames of the shown part: its bars stay where the frames are.
                    readonly property int firstFrame: Math.floor(clipRoot.shownLeft / clipRoot.pxPerFrame)
                    readonly property int lastFrame: Math.min(clipRoot.duration,
                                                              Math.ceil(clipRoot.shownRight / clipRoot.pxPerFrame))
                    x: firstFrame * clipRoot.pxPerFrame
                    y: clipRoot.height - height
                    width: Math.max(0, (lastFrame - firstFrame) * clipRoot.pxPerFrame)
                    height: clipRoot.isAudio ? clipRoot.height - 2 : clipRoot.height / 2
                    levels: clipRoot.levels
                    inPoint: clipRoot.inPoint + firstFrame
                    outPoint: clipRoot.inPoint + lastFrame
                    fillColor: clipRoot.isAudio ? "#8fe0a6" : "#9ec4ee"
                    active: clipRoot.inView
                    // Bars one pixel wide stay crisp wherever the clip starts.
                    smooth: false
                    // Another stretch of sound at the same size repaints nothing on its own.
                    onInPointChanged: update()
                    onOutPointChanged: update()
                }
            }

            Loader {
                anchors.fill: parent
                active: clipRoot.isTransition
                sourceComponent: TimelineTransition {
                    colorA: clipRoot.track.clipColor
                    colorB: clipRoot.track.transitionColor
                    colorBk: view.backgroundColor
                }
            }

            // Fade shapes: the share of the clip that fades. Most clips have
            // none, and their details are made without them.
            Loader {
                anchors.fill: parent
                active: (clipRoot.fadeIn > 0 || clipRoot.fadeOut > 0) && !clipRoot.isTransition
                sourceComponent: Item {
                    TimelineTriangle {
                        visible: clipRoot.fadeIn > 0
                        width: Math.min(parent.width, clipRoot.fadeIn * clipRoot.pxPerFrame)
                        height: parent.height
                        opacity: 0.5
                    }
                    TimelineTriangle {
                        id: fadeOutShape
                        visible: clipRoot.fadeOut > 0
                        anchors.right: parent.right
                        width: Math.min(parent.width, clipRoot.fadeOut * clipRoot.pxPerFrame)
                        height: parent.height
                        opacity: 0.5
                        // Mirrored about its own middle: a bare width here is the clip's.
                        transform: Scale { origin.x: fadeOutShape.width / 2; xScale: -1 }
                    }
                }
            }

            // One mouse area for the whole clip: the edges trim, the knobs at the
            // top corners set the fades and the rest selects and moves the clip.
            MouseArea {
                id: bodyArea
                // What the mouse is over, and while pressed what the gesture does:
                // "in", "out", "fadeIn", "fadeOut", "move" or "" (outside).
                property string zone: ""
                property point pressPoint
                property int applied: 0
                property int gestureClip: 0
                property int fadeAtPress: 0
                property int lastFade: -1
                readonly property bool trimming: zone === "in" || zone === "out"
                readonly property bool fading: zone === "fadeIn" || zone === "fadeOut"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                enabled: !clipRoot.locked
                hoverEnabled: true
                preventStealing: trimming || fading
                cursorShape: trimming ? Qt.SizeHorCursor : (fading ? Qt.PointingHandCursor : Qt.ArrowCursor)
                drag.target: zone === "move" && !clipRoot.isTransition ? clipRoot : null
                drag.axis: Drag.XAndYAxis
                drag.threshold: 4
                // The moved clip stays under the mouse from the first step, where it then lands.
                drag.smoothed: false

                function knobX(fade) {
                    return Math.min(clipRoot.width - 10, fade * clipRoot.pxPerFrame)
                }
                function zoneAt(x, y) {
                    if (clipRoot.isTransition)
                        return "move"
                    var w = clipRoot.width
                    if (w > 30 && y < 10) {
                        var fadeInX = knobX(clipRoot.fadeIn)
                        if (x >= fadeInX && x < fadeInX + 10)
                            return "fadeIn"
                        var fadeOutX = w - 10 - knobX(clipRoot.fadeOut)
                        if (x >= fadeOutX && x < fadeOutX + 10)
                            return "fadeOut"
                    }
                    if (w > 12 && x < 7)
                        return "in"
                    if (w > 12 && x >= w - 7)
                        return "out"
                    return "move"
                }
                // Each mouse step trims by the frames moved since the last accepted step.
                function trimTo(sceneX) {
                    var moved = Math.round((sceneX - pressPoint.x) / clipRoot.pxPerFrame)
                    var edge = zone === "in" ? clipRoot.start : clipRoot.start + clipRoot.duration
                    var target = clipRoot.view.snapFrame(edge + moved, edge)
                    var total = zone === "out" ? edge - target : target - edge
                    var delta = total - applied
                    if (delta === 0)
                        return
                    var done = zone === "in"
                        ? timeline.trimClipIn(clipRoot.trackIndex, clipRoot.clipIndex, gestureClip, delta, clipRoot.view.ripple)
                        : timeline.trimClipOut(clipRoot.trackIndex, clipRoot.clipIndex, delta, clipRoot.view.ripple)
                    if (done)
                        applied += delta
                }
                // The model learns that the gesture is over, so a transition it made ends with it.
                function endTrim(edge) {
                    if (edge === "in")
                        multitrack.notifyClipIn(clipRoot.trackIndex, clipRoot.clipIndex)
                    else
                        multitrack.notifyClipOut(clipRoot.trackIndex, clipRoot.clipIndex)
                    timeline.commitTrimCommand()
                }
                function fadeTo(sceneX) {
                    var moved = Math.round((sceneX - pressPoint.x) / clipRoot.pxPerFrame)
                    var duration = Math.max(0, fadeAtPress + (zone === "fadeOut" ? -moved : moved))
                    if (duration === lastFade)
                        return
                    lastFade = duration
                    duration = Math.min(clipRoot.duration, duration)
                    if (zone === "fadeIn")
                        timeline.fadeIn(clipRoot.trackIndex, clipRoot.clipIndex, duration)
                    else
                        timeline.fadeOut(clipRoot.trackIndex, clipRoot.clipIndex, duration)
                }

                onPressed: {
                    zone = mouse.button === Qt.LeftButton ? zoneAt(mouse.x, mouse.y) : "move"
                    pressPoint = mapToItem(null, mouse.x, mouse.y)
                    if (trimming) {
                        applied = 0
                        gestureClip = clipRoot.clipIndex
                        return
                    }
                    if (fading) {
                        fadeAtPress = zone === "fadeIn" ? clipRoot.fadeIn : clipRoot.fadeOut
                        lastFade = fadeAtPress
                        return
                    }
                    clipRoot.view.select(clipRoot.trackIndex, clipRoot.clipIndex, mouse.modifiers)
                    if (mouse.button === Qt.RightButton)
                        clipRoot.view.openClipMenu(clipRoot, mouse)
                }
                onPositionChanged: {
                    if (!pressed)
                        zone = zoneAt(mouse.x, mouse.y)
                    else if (trimming)
                        trimTo(mapToItem(null, mouse.x, 0).x)
                    else if (fading)
                        fadeTo(mapToItem(null, mouse.x, 0).x)
                    else if (drag.active)
                        clipRoot.view.snapDrag(clipRoot)
                }
                onExited: if (!pressed) zone = ""
                // The zone is reset before the commit, which may rebuild the rows.
                onCanceled: {
                    var edge = trimming ? zone : ""
                    zone = ""
                    if (edge)
                        endTrim(edge)
                }
                onReleased: {
                    if (trimming || fading) {
                        var edge = trimming ? zone : ""
                        zone = containsMouse ? zoneAt(mouse.x, mouse.y) : ""
                        if (edge)
                            endTrim(edge)
                        return
                    }
                    // The place follows the mouse; the item has followed it too, unless snapped.
                    var wasDragged = drag.active
                    var now = mapToItem(null, mouse.x, mouse.y)
                    clipRoot.place()
                    clipRoot.y = 0
                    if (!wasDragged)
                        return
                    var position = clipRoot.view.snapMove(clipRoot, clipRoot.start + Math.round((now.x - pressPoint.x) / clipRoot.pxPerFrame))
                    var toTrack = clipRoot.trackIndex + Math.round((now.y - pressPoint.y) / clipRoot.height)
                    clipRoot.moveRequested(clipRoot, Math.max(0, position), toTrack)
                }
                onDoubleClicked: if (!trimming && !fading) timeline.position = clipRoot.start
            }

            Text {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.leftMargin: 4 + (clipRoot.fadeIn > 0 ? Math.min(parent.width, clipRoot.fadeIn * clipRoot.pxPerFrame) : 0)
                anchors.topMargin: 2
                anchors.right: parent.right
                anchors.rightMargin: 4
                // The name needs room: most clips of a zoomed-out timeline never show it.
                visible: !clipRoot.isTransition && clipRoot.width > 30
                elide: Text.ElideRight
                text: clipRoot.clipName
                color: "white"
                // The outline keeps the name legible over pictures.
                style: thumbnails.active ? Text.Outline : Text.Normal
                styleColor: "#80000000"
                font.pixelSize: 11
            }

            // The trim edge and the fade knobs show on the clip under the mouse:
            // made for every clip they would slow each scroll and zoom.
            Loader {
                anchors.fill: parent
                active: !clipRoot.isTransition && (bodyArea.containsMouse || bodyArea.pressed)
                sourceComponent: Item {
                    Rectangle {
                        visible: bodyArea.trimming
                        x: bodyArea.zone === "in" ? 0 : parent.width - width
                        width: 7
                        height: parent.height
                        color: clipRoot.view.selectionColor
                        opacity: 0.7
                    }
                    FadeKnob {
                        visible: parent.knobs
                        lit: bodyArea.zone === "fadeIn"
                        x: bodyArea.knobX(clipRoot.fadeIn) + 1
                    }
                    FadeKnob {
                        visible: parent.knobs
                        lit: bodyArea.zone === "fadeOut"
                        x: clipRoot.width - 9 - bodyArea.knobX(clipRoot.fadeOut)
                    }
                    readonly property bool knobs: !clipRoot.locked && clipRoot.width > 30
                }
            }
        }
    }
}
