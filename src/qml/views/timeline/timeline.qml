import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Kadrion.Controls 1.0

// The timeline view: a tool bar, the track heads, the ruler and the tracks with
// their clips. Every edit goes to the dock ("timeline"), which makes it undoable.
Rectangle {
    id: root
    objectName: "timelineRoot"

    property int currentTrack: 0
    property bool ripple: settings.timelineRipple
    function pxOf(scale) { return Math.pow(Math.max(0.01, scale), 3) }
    readonly property real pxPerFrame: pxOf(multitrack.scaleFactor)
    readonly property real viewLeft: tracksFlick.contentX
    readonly property real viewRight: tracksFlick.contentX + tracksFlick.width
    property int duration: 0
    property int selectionVersion: 0
    property var selectionList: []
    property int dropFrame: -1
    property int dropDuration: 0
    readonly property int headerWidth: 150
    readonly property int snapPixels: 10
    readonly property color backgroundColor: sysPalette.base
    readonly property color headerColor: sysPalette.window
    readonly property color textColor: sysPalette.windowText
    readonly property color selectionColor: sysPalette.highlight
    property var menuClip: null

    signal clipClicked()

    color: backgroundColor
    focus: true

    SystemPalette { id: sysPalette; colorGroup: SystemPalette.Active }

    // A clip item's handles, pictures and name are made a few at a time, so a
    // zoom or a long scroll never stalls a frame: the boxes show at once and
    // fill in over the next frames, a few milliseconds of each.
    Timer {
        id: detailsTimer
        interval: 16
        onTriggered: root.makeDetails()
    }
    readonly property int detailsAtOnce: 2
    readonly property int detailsMs: 2
    property int detailsGranted: 0
    property var detailsWanted: []
    function wantDetails(clip) {
        if (detailsGranted < detailsAtOnce) {
            ++detailsGranted
            clip.detailed = true
        } else if (!clip.detailsQueued) {
            clip.detailsQueued = true
            detailsWanted.push(clip)
        }
        detailsTimer.start()
    }
    // A clip whose row has gone reads as undefined and is skipped.
    function makeDetails() {
        detailsGranted = 0
        var begin = Date.now()
        var wanted = detailsWanted
        var i = 0
        for (; i < wanted.length && Date.now() - begin < detailsMs; ++i) {
            var clip = wanted[i]
            if (!clip || clip.inView === undefined)
                continue
            clip.detailsQueued = false
            if (clip.inView)
                clip.detailed = true
        }
        detailsWanted = wanted.slice(i)
        if (detailsWanted.length > 0)
            detailsTimer.start()
    }

    // Members the dock calls.
    function pulseLockButtonOnTrack(track) {
        var head = heads.itemAt(track)
        if (head)
            head.pulseLockButton()
    }
    function selectMultitrack() {
        selectionVersion++
    }

    // Selection.
    function isSelected(track, clip) {
        for (var i = 0; i < selectionList.length; ++i)
            if (selectionList[i].x === clip && selectionList[i].y === track)
                return true
        return false
    }
    function select(track, clip, modifiers) {
        currentTrack = track
        var points = []
        if (modifiers & (Qt.ShiftModifier | Qt.ControlModifier)) {
            var found = false
            for (var i = 0; i < selectionList.length; ++i) {
                if (selectionList[i].x === clip && selectionList[i].y === track)
                    found = true
                else
                    points.push(Qt.point(selectionList[i].x, selectionList[i].y))
            }
            if (!found)
                points.push(Qt.point(clip, track))
        } else if (isSelected(track, clip)) {
            // A press on a selected clip keeps a multi-clip selection for dragging.
            for (var j = 0; j < selectionList.length; ++j)
                points.push(Qt.point(selectionList[j].x, selectionList[j].y))
        } else {
            points.push(Qt.point(clip, track))
        }
        timeline.selection = points
        clipClicked()
    }
    function trackModelIndex(track) {
        return multitrack.index(track, 0)
    }

    // Moves, snapping and zoom.
    function moveClip(clip, position, toTrack) {
        toTrack = Math.max(0, Math.min(tracks.count - 1, toTrack))
        if (toTrack !== clip.trackIndex) {
            var from = tracks.itemAt(clip.trackIndex)
            var to = tracks.itemAt(toTrack)
            if (from && to && from.isAudio !== to.isAudio)
                toTrack = clip.trackIndex
        }
        if (position === clip.start && toTrack === clip.trackIndex)
            return
        timeline.moveClip(clip.trackIndex, toTrack, clip.clipIndex, position, ripple)
    }
    function snapFrame(frame, except) {
        if (!settings.timelineSnap)
            return frame
        var best = frame
        var bestDistance = snapPixels / pxPerFrame
        function consider(edge) {
            if (edge === except)
                return
            var d = Math.abs(edge - frame)
            if (d < bestDistance) {
                bestDistance = d
                best = edge
            }
        }
        consider(timeline.position)
        for (var t = 0; t < tracks.count; ++t) {
            var track = tracks.itemAt(t)
            var edge = track ? track.nearestEdge(frame, except, bestDistance) : -1
            if (edge >= 0) {
                bestDistance = Math.abs(edge - frame)
                best = edge
            }
        }
        return best
    }
    // A moved clip's start, or its end, goes to a nearby edge.
    function snapMove(clip, start) {
        var snapped = snapFrame(start, clip.start)
        if (snapped === start)
            snapped = snapFrame(start + clip.duration, clip.start + clip.duration) - clip.duration
        return snapped
    }
    function snapDrag(clip) {
        if (settings.timelineSnap)
            clip.x = Math.max(0, snapMove(clip, Math.round(clip.x / pxPerFrame))) * pxPerFrame
    }
    // The scale and then the scroll change; the tracks lay out their clips
    // once, before the frame is drawn.
    function setZoom(scale) {
        var offset = timeline.position * pxPerFrame - tracksFlick.contentX
        multitrack.scaleFactor = Math.max(0.01, Math.min(3.5, scale))
        var x = timeline.position * pxPerFrame - offset
        tracksFlick.contentX = Math.max(0, Math.min(x, tracksFlick.contentWidth - tracksFlick.width))
    }
    function fitZoom() {
        if (duration > 0)
            setZoom(Math.pow(Math.max(10, tracksFlick.width - 40) / duration, 1 / 3))
        tracksFlick.contentX = 0
    }
    function updateDuration() {
        var longest = 0
        for (var t = 0; t < tracks.count; ++t) {
            var track = tracks.itemAt(t)
            if (track)
                longest = Math.max(longest, track.endFrame())
        }
        duration = longest
    }
    function followPlayhead() {
        var x = timeline.position * pxPerFrame
        if (settings.timelineCenterPlayhead)
            tracksFlick.contentX = Math.max(0, Math.min(x - tracksFlick.width / 2,
                                                        tracksFlick.contentWidth - tracksFlick.width))
        else if (x < tracksFlick.contentX || x > tracksFlick.contentX + tracksFlick.width - 10)
            tracksFlick.contentX = Math.max(0, Math.min(x - 20, tracksFlick.contentWidth - tracksFlick.width))
    }
    function trackAtY(y) {
        return Math.floor((y + tracksFlick.contentY) / multitrack.trackHeight)
    }

    function openClipMenu(clip, mouse) {
        menuClip = clip
        clipMenu.popup()
    }
    function openTrackMenu(mouse) {
        trackMenu.popup()
    }

    Connections {
        target: timeline
        function onSelectionChanged() {
            root.selectionList = timeline.selection
            root.selectionVersion++
        }
        function onPositionChanged() { root.followPlayhead() }
        function onZoomIn() { root.setZoom(multitrack.scaleFactor + 0.1) }
        function onZoomOut() { root.setZoom(multitrack.scaleFactor - 0.1) }
        function onZoomToFit() { root.fitZoom() }
        function onResetZoom() {
            tracksFlick.contentX = 0
            tracksFlick.contentY = 0
        }
        function onMakeTracksTaller() { multitrack.trackHeight = multitrack.trackHeight + 10 }
        function onMakeTracksShorter() { multitrack.trackHeight = Math.max(20, multitrack.trackHeight - 10) }
        function onDragging(pos, duration) {
            var x = pos.x - root.headerWidth + tracksFlick.contentX
            root.currentTrack = Math.max(0, Math.min(tracks.count - 1, root.trackAtY(pos.y - tracksTop.y)))
            root.dropDuration = duration
            root.dropFrame = root.snapFrame(Math.max(0, Math.round(x / root.pxPerFrame)), -1)
        }
        function onDropped() { root.dropFrame = -1 }
        function onDropAccepted(xml) {
            timeline.insert(root.currentTrack, Math.max(0, root.dropFrame), xml)
            root.dropFrame = -1
        }
        function onDurationChanged() { Qt.callLater(root.updateDuration) }
    }
    Connections {
        target: multitrack
        function onModified() { Qt.callLater(root.updateDuration) }
        function onLoaded() { Qt.callLater(root.updateDuration) }
        function onClosed() { root.duration = 0 }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TimelineToolBar {
            Layout.fillWidth: true
            view: root
        }

        RowLayout {
            id: tracksTop
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: false
                Layout.preferredWidth: root.headerWidth
                Layout.minimumWidth: root.headerWidth
                Layout.maximumWidth: root.headerWidth
                Layout.fillHeight: true
                spacing: 0

                Rectangle {
                    objectName: "timelineCorner"
                    Layout.fillWidth: true
                    Layout.preferredHeight: ruler.height
                    color: timeline.isMultitrackSelected() && root.selectionVersion >= 0
                           ? root.selectionColor : root.headerColor
                    Label {
                        anchors.centerIn: parent
                        text: qsTr("Timeline")
                        color: root.textColor
                        font.pixelSize: 11
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: timeline.selectMultitrack()
                    }
                }
                Flickable {
                    id: headsFlick
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    interactive: false
                    clip: true
                    contentY: tracksFlick.contentY
                    contentHeight: headsColumn.height
                    Column {
                        id: headsColumn
                        width: root.headerWidth
                        Repeater {
                            id: heads
                            model: multitrack
                            TrackHead {
                                view: root
                                width: root.headerWidth
                                height: multitrack.trackHeight
                                trackIndex: index
                                trackName: model.name || ""
                                isAudio: !!model.audio
                                isMute: !!model.mute
                                isHidden: !!model.hidden
                                isLocked: !!model.locked
                                isComposite: !!model.composite
                                isBottomVideo: !!model.isBottomVideo
                                selected: root.selectionVersion >= 0 && timeline.selectedTrack() === index
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Ruler {
                    id: ruler
                    objectName: "timelineRuler"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 24
                    view: root
                    contentX: tracksFlick.contentX

                    TimelinePlayhead {
                        x: timeline.position * root.pxPerFrame - tracksFlick.contentX - width / 2
                        y: parent.height - height
                        width: 14
                        height: 10
                        visible: timeline.position >= 0
                    }
                }

                Flickable {
                    id: tracksFlick
                    objectName: "tracksFlickable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.HorizontalAndVerticalFlick
                    interactive: false
                    contentWidth: Math.max(width, (root.duration + 10 * Math.max(1, profile.fps)) * root.pxPerFrame)
                    contentHeight: Math.max(height, tracksColumn.height)
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOn }
                    ScrollBar.vertical: ScrollBar { }

                    Column {
                        id: tracksColumn
                        width: tracksFlick.contentWidth
                        Repeater {
                            id: tracks
                            model: multitrack
                            Track {
                                view: root
                                width: tracksColumn.width
                                height: multitrack.trackHeight
                                trackIndex: index
                                isAudio: !!model.audio
                                isHidden: !!model.hidden
                                isLocked: !!model.locked
                                z: (root.selectionVersion >= 0 && root.currentTrack === index) ? 1 : 0
                            }
                            onItemAdded: Qt.callLater(root.updateDuration)
                            onItemRemoved: Qt.callLater(root.updateDuration)
                        }
                    }

                    Rectangle {
                        id: dropMarker
                        visible: root.dropFrame >= 0
                        x: root.dropFrame * root.pxPerFrame
                        y: root.currentTrack * multitrack.trackHeight
                        width: Math.max(2, root.dropDuration * root.pxPerFrame)
                        height: multitrack.trackHeight
                        color: "transparent"
                        border.color: root.selectionColor
                        border.width: 2
                        z: 20
                    }

                    Rectangle {
                        id: playheadLine
                        objectName: "playheadLine"
                        visible: timeline.position >= 0
                        x: timeline.position * root.pxPerFrame
                        width: 1
                        height: tracksFlick.contentHeight
                        color: "#ff4040"
                        z: 30
                    }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        onWheel: {
                            if ((wheel.modifiers & Qt.ControlModifier) || settings.timelineScrollZoom) {
                                root.setZoom(multitrack.scaleFactor + (wheel.angleDelta.y > 0 ? 0.05 : -0.05))
                            } else if ((wheel.modifiers & Qt.ShiftModifier) || wheel.angleDelta.x !== 0
                                       || tracksFlick.contentHeight <= tracksFlick.height) {
                                var step = wheel.angleDelta.x !== 0 ? -wheel.angleDelta.x : -wheel.angleDelta.y
                                tracksFlick.contentX = Math.max(0, Math.min(tracksFlick.contentX + step,
                                                                            tracksFlick.contentWidth - tracksFlick.width))
                            } else {
                                tracksFlick.contentY = Math.max(0, Math.min(tracksFlick.contentY - wheel.angleDelta.y,
                                                                            tracksFlick.contentHeight - tracksFlick.height))
                            }
                        }
                    }

                    DropArea {
                        anchors.fill: parent
                        keys: ["text/uri-list"]
                        onPositionChanged: {
                            root.currentTrack = Math.max(0, Math.min(tracks.count - 1,
                                                                     Math.floor(drag.y / multitrack.trackHeight)))
                            root.dropDuration = 0
                            root.dropFrame = Math.max(0, Math.round(drag.x / root.pxPerFrame))
                        }
                        onExited: root.dropFrame = -1
                        onDropped: {
                            var urls = []
                            for (var i = 0; i < drop.urls.length; ++i)
                                urls.push(drop.urls[i].toString())
                            var frame = Math.max(0, root.dropFrame)
                            root.dropFrame = -1
                            if (urls.length > 0) {
                                timeline.insert(root.currentTrack, frame, urls.join(","))
                                drop.acceptProposedAction()
                            }
                        }
                    }
                }
            }
        }
    }

    Menu {
        id: clipMenu
        MenuItem {
            text: qsTr("Open As Clip")
            enabled: root.menuClip !== null && !root.menuClip.isTransition
            onTriggered: timeline.openClip(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuSeparator { }
        MenuItem {
            text: qsTr("Copy")
            onTriggered: timeline.copyClip(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuItem {
            text: qsTr("Cut")
            onTriggered: timeline.removeSelection(true)
        }
        MenuItem {
            text: qsTr("Remove")
            onTriggered: timeline.remove(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuItem {
            text: qsTr("Lift")
            onTriggered: timeline.lift(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuItem {
            text: qsTr("Split At Playhead")
            onTriggered: timeline.splitClip(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuItem {
            text: qsTr("Merge With Next Clip")
            enabled: clipMenu.visible && root.menuClip !== null
                     && timeline.mergeClipWithNext(root.menuClip.trackIndex, root.menuClip.clipIndex, true)
            onTriggered: timeline.mergeClipWithNext(root.menuClip.trackIndex, root.menuClip.clipIndex, false)
        }
        MenuItem {
            text: qsTr("Replace With Source")
            onTriggered: timeline.replace(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuItem {
            text: qsTr("Detach Audio")
            enabled: root.menuClip !== null && !root.menuClip.isAudio
            onTriggered: timeline.detachAudio(root.menuClip.trackIndex, root.menuClip.clipIndex)
        }
        MenuSeparator { }
        MenuItem {
            text: qsTr("Filters")
            onTriggered: timeline.filteredClicked()
        }
        MenuItem {
            text: qsTr("Properties")
            onTriggered: timeline.openProperties()
        }
    }

    Menu {
        id: trackMenu
        MenuItem {
            text: qsTr("Add Video Track")
            onTriggered: timeline.addVideoTrack()
        }
        MenuItem {
            text: qsTr("Add Audio Track")
            onTriggered: timeline.addAudioTrack()
        }
        MenuItem {
            text: qsTr("Insert Track")
            onTriggered: timeline.insertTrack()
        }
        MenuItem {
            text: qsTr("Remove Track")
            enabled: tracks.count > 0
            onTriggered: timeline.removeTrack()
        }
        MenuSeparator { }
        MenuItem {
            text: qsTr("Select All")
            onTriggered: timeline.selectAll()
        }
    }
}
