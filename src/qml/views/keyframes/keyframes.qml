import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQml.Models 2.15

// The keyed parameters of the current filter, one track each, with their keys
// over the clip's time: select, drag, add, remove and change the type of keys,
// and seek by clicking a track or the ruler.
Rectangle {
    id: root

    property int currentTrack: 0
    property int selectedKey: -1
    property real timeScale: 1.0
    // Fitted until the user zooms: the view follows its width and the clip's length then.
    property bool fitted: true
    readonly property int headWidth: 150
    readonly property int trackHeight: 60
    readonly property int clipDuration: producer ? producer.duration : 0
    // Key frames count from the filter's in point, the playhead from the clip's.
    readonly property int keyOffset: (filter ? filter.in : 0) - (producer ? producer.in : 0)

    color: sysPalette.window

    function position() { return producer ? producer.position : 0 }
    function keyPosition() { return position() - keyOffset }
    function seek(frame) { if (producer) producer.position = Math.max(0, frame) }
    function fitZoom() {
        fitted = true
        var width = Math.max(1, tracksFlick.width - 26)
        timeScale = clipDuration > 0 ? width / clipDuration : 1.0
    }
    function zoomBy(factor) {
        fitted = false
        timeScale = Math.max(0.01, Math.min(50.0, timeScale * factor))
    }
    onClipDurationChanged: if (fitted) fitZoom()
    function addKeyAtPlayhead() {
        if (parameters.rowCount() > 0)
            parameters.addKeyframe(currentTrack, keyPosition())
    }
    function removeSelectedKey() {
        if (selectedKey >= 0 && !parameters.remove(currentTrack, selectedKey))
            selectedKey = -1
    }
    function selectKey(track, key) {
        currentTrack = track
        selectedKey = key
    }

    SystemPalette { id: sysPalette; colorGroup: SystemPalette.Active }

    Connections {
        target: keyframes
        function onZoomIn() { root.zoomBy(1.5) }
        function onZoomOut() { root.zoomBy(1 / 1.5) }
        function onZoomToFit() { root.fitZoom() }
        function onResetZoom() {
            root.fitted = false
            root.timeScale = 1.0
        }
        function onSeekPreviousSimple() { root.selectedKey = keyframes.seekPrevious() }
        function onSeekNextSimple() { root.selectedKey = keyframes.seekNext() }
    }
    Connections {
        target: parameters
        function onLoaded() {
            root.currentTrack = 0
            root.selectedKey = -1
            root.fitZoom()
        }
        // A parameter that is no curve takes its new key as the value it has there.
        function onKeyframeAdded(parameter, position) {
            filter.set(parameter, filter.getDouble(parameter, position), position)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            id: toolBar
            Layout.fillWidth: true
            height: 30
            padding: 1
            RowLayout {
                anchors.fill: parent
                spacing: 2
                ToolButton {
                    objectName: "previousKeyButton"
                    text: "\u25C0\u25C6"
                    enabled: tracksRepeater.count > 0
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Go to the previous key (Alt+[)")
                    onClicked: root.selectedKey = keyframes.seekPrevious()
                }
                ToolButton {
                    objectName: "addKeyButton"
                    text: qsTr("Add key")
                    enabled: tracksRepeater.count > 0
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Add a key at the playhead to the selected parameter (;)")
                    onClicked: root.addKeyAtPlayhead()
                }
                ToolButton {
                    objectName: "removeKeyButton"
                    text: qsTr("Remove key")
                    enabled: root.selectedKey >= 0
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Remove the selected key")
                    onClicked: root.removeSelectedKey()
                }
                ToolButton {
                    objectName: "nextKeyButton"
                    text: "\u25C6\u25B6"
                    enabled: tracksRepeater.count > 0
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Go to the next key (Alt+])")
                    onClicked: root.selectedKey = keyframes.seekNext()
                }
                ToolSeparator { }
                ToolButton {
                    text: "\u2212"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Zoom out (Alt+-)")
                    onClicked: root.zoomBy(1 / 1.5)
                }
                ToolButton {
                    text: "+"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Zoom in (Alt+=)")
                    onClicked: root.zoomBy(1.5)
                }
                ToolButton {
                    text: qsTr("Fit")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Fit the clip in the view (Alt+0)")
                    onClicked: root.fitZoom()
                }
                Item { Layout.fillWidth: true }
                Label {
                    text: tracksRepeater.count > 0 ? "" : qsTr("Switch on keyframes of a filter parameter to see its keys here")
                    opacity: 0.75
                    elide: Text.ElideRight
                    Layout.maximumWidth: root.width / 2
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Column {
                id: heads
                Layout.preferredWidth: root.headWidth
                Layout.fillHeight: true
                topPadding: ruler.height
                Repeater {
                    model: parameters
                    delegate: Rectangle {
                        width: root.headWidth
                        height: root.trackHeight
                        color: index === root.currentTrack ? sysPalette.highlight : sysPalette.button
                        border.color: sysPalette.mid
                        Label {
                            anchors.fill: parent
                            anchors.margins: 6
                            verticalAlignment: Text.AlignVCenter
                            text: model.name
                            elide: Text.ElideRight
                            color: index === root.currentTrack ? sysPalette.highlightedText : sysPalette.buttonText
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.selectKey(index, -1)
                        }
                    }
                }
            }

            Flickable {
                id: tracksFlick
                objectName: "tracksFlick"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: Math.max(width, root.clipDuration * root.timeScale + 10)
                contentHeight: height
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.HorizontalFlick
                // Room for the half of the first and last keys that lies outside the clip.
                leftMargin: 8
                rightMargin: 8
                ScrollBar.horizontal: ScrollBar { }
                // The view may load while its dock is hidden and only a few pixels wide.
                onWidthChanged: if (root.fitted) root.fitZoom()

                Rectangle {
                    id: ruler
                    width: tracksFlick.contentWidth
                    height: 20
                    color: sysPalette.base
                    Repeater {
                        model: Math.ceil(tracksFlick.contentWidth / 100)
                        delegate: Item {
                            x: index * 100
                            height: ruler.height
                            width: 100
                            Rectangle { width: 1; height: parent.height; color: sysPalette.mid }
                            Label {
                                x: 3
                                font.pixelSize: 10
                                text: filter ? filter.timeFromFrames(Math.round(index * 100 / root.timeScale), 1) : ""
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: root.seek(Math.round(mouse.x / root.timeScale))
                        onPositionChanged: root.seek(Math.round(mouse.x / root.timeScale))
                    }
                }

                Column {
                    y: ruler.height
                    Repeater {
                        id: tracksRepeater
                        model: DelegateModel {
                            id: parameterRows
                            model: parameters
                            delegate: Rectangle {
                                id: track
                                property int trackIndex: index
                                property string propertyName: model["property"]
                                property real lowest: model.minimum < model.maximum ? model.minimum : model.lowest
                                property real highest: model.minimum < model.maximum ? model.maximum : model.highest
                                width: tracksFlick.contentWidth
                                height: root.trackHeight
                                color: index === root.currentTrack ? Qt.lighter(sysPalette.base, 1.1) : sysPalette.base
                                border.color: sysPalette.mid

                                function yOf(value) {
                                    var span = highest - lowest
                                    var share = span > 0 ? (value - lowest) / span : 0.5
                                    return height - 6 - share * (height - 12)
                                }

                                // The value over time as the engine interpolates it, over the part in view.
                                Canvas {
                                    id: curve
                                    x: tracksFlick.contentX
                                    width: tracksFlick.width
                                    height: parent.height
                                    onPaint: {
                                        var ctx = getContext("2d")
                                        ctx.reset()
                                        if (!filter || root.clipDuration <= 0)
                                            return
                                        ctx.strokeStyle = sysPalette.highlight
                                        ctx.lineWidth = 1.5
                                        ctx.beginPath()
                                        var started = false
                                        for (var px = 0; px <= width; px += 2) {
                                            var frame = Math.round((x + px) / root.timeScale) - root.keyOffset
                                            if (frame < 0 || frame + root.keyOffset > root.clipDuration)
                                                continue
                                            var y = track.yOf(filter.getDouble(track.propertyName, frame))
                                            if (started) {
                                                ctx.lineTo(px, y)
                                            } else {
                                                ctx.moveTo(px, y)
                                                started = true
                                            }
                                        }
                                        ctx.stroke()
                                    }
                                    onXChanged: requestPaint()
                                    onWidthChanged: requestPaint()
                                    Connections {
                                        target: root
                                        function onTimeScaleChanged() { curve.requestPaint() }
                                        function onKeyOffsetChanged() { curve.requestPaint() }
                                    }
                                    Connections {
                                        target: parameters
                                        function onDataChanged() { curve.requestPaint() }
                                        function onRowsInserted() { curve.requestPaint() }
                                        function onRowsRemoved() { curve.requestPaint() }
                                    }
                                }

                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: {
                                        root.selectKey(track.trackIndex, -1)
                                        root.seek(Math.round(mouse.x / root.timeScale))
                                    }
                                    onDoubleClicked: {
                                        root.seek(Math.round(mouse.x / root.timeScale))
                                        root.currentTrack = track.trackIndex
                                        parameters.addKeyframe(track.trackIndex, Math.round(mouse.x / root.timeScale) - root.keyOffset)
                                    }
                                }

                                Repeater {
                                    model: DelegateModel {
                                        model: parameters
                                        rootIndex: parameterRows.modelIndex(track.trackIndex)
                                        delegate: Rectangle {
                                            id: key
                                            objectName: "key"
                                            property int keyIndex: index
                                            property int frame: model.frame
                                            readonly property bool selected: track.trackIndex === root.currentTrack && index === root.selectedKey
                                            width: 12
                                            height: 12
                                            rotation: model.interpolation === 0 ? 0 : 45
                                            radius: model.interpolation === 2 ? 6 : 0
                                            x: (frame + root.keyOffset) * root.timeScale - width / 2
                                            y: track.yOf(model.value) - height / 2
                                            color: selected ? sysPalette.highlight : sysPalette.text
                                            border.color: sysPalette.base
                                            ToolTip.visible: keyArea.containsMouse && !keyArea.drag.active
                                            ToolTip.text: model.name

                                            MouseArea {
                                                id: keyArea
                                                anchors.fill: parent
                                                anchors.margins: -3
                                                hoverEnabled: true
                                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                                drag.target: key
                                                drag.axis: Drag.XAxis
                                                drag.minimumX: (model.minimumFrame + root.keyOffset) * root.timeScale - key.width / 2
                                                drag.maximumX: (model.maximumFrame + root.keyOffset) * root.timeScale - key.width / 2
                                                onPressed: {
                                                    root.selectKey(track.trackIndex, key.keyIndex)
                                                    if (mouse.button === Qt.RightButton)
                                                        keyMenu.popup()
                                                }
                                                onReleased: {
                                                    if (!drag.active && key.x === (key.frame + root.keyOffset) * root.timeScale - key.width / 2)
                                                        return
                                                    var frame = Math.round((key.x + key.width / 2) / root.timeScale) - root.keyOffset
                                                    var target = Math.max(0, frame)
                                                    if (target !== key.frame)
                                                        parameters.setKeyframePosition(track.trackIndex, key.keyIndex, target)
                                                    key.x = Qt.binding(function() { return (key.frame + root.keyOffset) * root.timeScale - key.width / 2 })
                                                }
                                                onDoubleClicked: root.seek(key.frame + root.keyOffset)
                                            }
                                            Menu {
                                                id: keyMenu
                                                MenuItem {
                                                    text: qsTr("Hold")
                                                    onTriggered: parameters.setInterpolation(track.trackIndex, key.keyIndex, 0)
                                                }
                                                MenuItem {
                                                    text: qsTr("Linear")
                                                    onTriggered: parameters.setInterpolation(track.trackIndex, key.keyIndex, 1)
                                                }
                                                MenuItem {
                                                    text: qsTr("Smooth")
                                                    onTriggered: parameters.setInterpolation(track.trackIndex, key.keyIndex, 2)
                                                }
                                                MenuSeparator { }
                                                MenuItem {
                                                    text: qsTr("Remove")
                                                    onTriggered: root.removeSelectedKey()
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    id: playhead
                    objectName: "playhead"
                    x: root.position() * root.timeScale
                    width: 1
                    height: tracksFlick.height
                    color: "red"
                }
            }
        }
    }
}
