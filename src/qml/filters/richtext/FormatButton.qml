import QtQuick 2.12
import QtQuick.Controls 2.12
import Kadrion.Controls 1.0

// A button of the rich text bar with its tip; the formats in force show as on.
ToggleButton {
    property string tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
}
