import QtQuick 2.15
import QtQuick.Controls 2.15

// The head of a track: its name (double-click to rename) and its switches.
Rectangle {
    id: head

    property var view
    property int trackIndex: 0
    property string trackName: ""
    property bool isAudio: false
    property bool isMute: false
    property bool isHidden: false
    property bool isLocked: false
    property bool isComposite: false
    property bool isBottomVideo: false
    property bool selected: false

    function pulseLockButton() {
        lockPulse.restart()
    }

    color: selected ? Qt.darker(view.selectionColor, 1.4)
           : (trackIndex === view.currentTrack ? Qt.lighter(view.headerColor, 1.3) : view.headerColor)
    clip: true

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            view.currentTrack = head.trackIndex
            timeline.selectTrackHead(head.trackIndex)
            if (mouse.button === Qt.RightButton)
                view.openTrackMenu(mouse)
        }
        onDoubleClicked: nameEdit.start()
    }

    Label {
        id: nameLabel
        visible: !nameEdit.visible
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 6
        anchors.topMargin: 3
        width: parent.width - 12
        elide: Text.ElideRight
        text: head.trackName
        color: view.textColor
        font.bold: true
        font.pixelSize: 11
    }
    TextField {
        id: nameEdit
        visible: false
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 2
        width: parent.width - 4
        height: 22
        font.pixelSize: 11
        function start() {
            text = head.trackName
            visible = true
            forceActiveFocus()
            selectAll()
        }
        // A hidden field keeps the keys it has: they go back to the view, and
        // from there to the window's keys.
        function finish() {
            visible = false
            head.view.forceActiveFocus()
        }
        onAccepted: {
            finish()
            if (text !== head.trackName)
                timeline.setTrackName(head.trackIndex, text)
        }
        onActiveFocusChanged: if (!activeFocus) visible = false
        Keys.onEscapePressed: finish()
    }

    Row {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 4
        anchors.bottomMargin: 3
        spacing: 2
        visible: head.height >= 30
        HeadButton {
            objectName: "muteButton"
            text: "M"
            toolTip: head.isMute ? qsTr("Unmute") : qsTr("Mute")
            checked: head.isMute
            onClicked: timeline.toggleTrackMute(head.trackIndex)
        }
        HeadButton {
            objectName: "hideButton"
            visible: !head.isAudio
            text: "H"
            toolTip: head.isHidden ? qsTr("Show") : qsTr("Hide")
            checked: head.isHidden
            onClicked: timeline.toggleTrackHidden(head.trackIndex)
        }
        HeadButton {
            id: lockButton
            objectName: "lockButton"
            text: "L"
            toolTip: head.isLocked ? qsTr("Unlock track") : qsTr("Lock track")
            checked: head.isLocked
            onClicked: timeline.setTrackLock(head.trackIndex, !head.isLocked)
            SequentialAnimation on scale {
                id: lockPulse
                running: false
                loops: 2
                NumberAnimation { to: 1.6; duration: 120 }
                NumberAnimation { to: 1.0; duration: 120 }
            }
        }
        HeadButton {
            objectName: "compositeButton"
            visible: !head.isAudio && !head.isBottomVideo
            text: "C"
            toolTip: head.isComposite ? qsTr("Stop compositing") : qsTr("Composite")
            checked: head.isComposite
            onClicked: timeline.setTrackComposite(head.trackIndex, !head.isComposite)
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.darker(view.backgroundColor, 1.5)
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.darker(view.backgroundColor, 1.5)
    }
}
