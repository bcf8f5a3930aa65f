import QtQuick 2.12
import QtQuick.Controls 2.12

ToolButton {
    text: "\u21BA"
    implicitWidth: 28
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: qsTr("Reset to default")
}
