import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Kadrion.Controls 1.0

// Buttons over the timeline: the common edits, snapping and ripple, and zoom.
ToolBar {
    id: bar

    property var view

    height: 30
    padding: 1

    RowLayout {
        anchors.fill: parent
        spacing: 2

        ToolButton {
            text: qsTr("Append")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Append the source clip to the current track (A)")
            onClicked: timeline.append(-1)
        }
        ToolButton {
            text: qsTr("Lift")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Lift the selected clips, leaving a gap (Z)")
            onClicked: timeline.liftSelection()
        }
        ToolButton {
            text: qsTr("Remove")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Remove the selected clips and close the gap (X)")
            onClicked: timeline.removeSelection(false)
        }
        ToolButton {
            text: qsTr("Split")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Split the clip at the playhead (S)")
            onClicked: timeline.splitClip()
        }
        ToolSeparator { }
        ToggleButton {
            objectName: "snapButton"
            text: qsTr("Snap")
            checkable: true
            checked: settings.timelineSnap
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Snap edges to clips and the playhead (Ctrl+P)")
            onToggled: settings.timelineSnap = checked
        }
        ToggleButton {
            objectName: "rippleButton"
            text: qsTr("Ripple")
            checkable: true
            checked: settings.timelineRipple
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Edits move the clips after them (Ctrl+R)")
            onToggled: settings.timelineRipple = checked
        }
        ToggleButton {
            text: qsTr("All Tracks")
            checkable: true
            checked: settings.timelineRippleAllTracks
            enabled: settings.timelineRipple
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Ripple edits move the clips of every track (Ctrl+Alt+R)")
            onToggled: settings.timelineRippleAllTracks = checked
        }
        ToolSeparator { }
        ToggleButton {
            text: qsTr("Thumbnails")
            checkable: true
            checked: settings.timelineShowThumbnails
            onToggled: settings.timelineShowThumbnails = checked
        }
        ToggleButton {
            text: qsTr("Waveforms")
            checkable: true
            checked: settings.timelineShowWaveforms
            onToggled: {
                settings.timelineShowWaveforms = checked
                if (checked)
                    multitrack.reload()
            }
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            text: "\u2212"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Zoom out (-)")
            onClicked: bar.view.setZoom(multitrack.scaleFactor - 0.1)
        }
        Slider {
            objectName: "zoomSlider"
            Layout.preferredWidth: 120
            from: 0.1
            to: 3.5
            value: multitrack.scaleFactor
            onMoved: bar.view.setZoom(value)
        }
        ToolButton {
            text: "+"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Zoom in (+)")
            onClicked: bar.view.setZoom(multitrack.scaleFactor + 0.1)
        }
        ToolButton {
            text: qsTr("Fit")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Zoom to fit the timeline (0)")
            onClicked: bar.view.fitZoom()
        }
    }
}
