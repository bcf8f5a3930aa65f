import QtQuick 2.15
import QtQuick.Controls 2.15

// A small switch of a track head.
Rectangle {
    id: button

    property string text: ""
    property string toolTip: ""
    property bool checked: false
    signal clicked()

    width: 20
    height: 18
    radius: 3
    color: checked ? "#d9a33a" : (area.containsMouse ? "#707070" : "#555555")
    border.color: "#2a2a2a"

    Text {
        anchors.centerIn: parent
        text: button.text
        color: button.checked ? "black" : "white"
        font.pixelSize: 10
        font.bold: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTip.visible: area.containsMouse && toolTip !== ""
    ToolTip.delay: 600
    ToolTip.text: toolTip
}
