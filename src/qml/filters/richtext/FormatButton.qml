import QtQuick 2.12
import QtQuick.Controls 2.12

// A tool button of the rich text bar with its tip.
ToolButton {
    property string tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
}
