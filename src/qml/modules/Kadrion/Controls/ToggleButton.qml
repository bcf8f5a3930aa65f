import QtQuick 2.12
import QtQuick.Controls 2.12

// A tool button whose on state shows at a glance: the highlight behind it and the
// highlight's text, where the style's own on state barely darkens a dark window.
ToolButton {
    id: button

    palette.buttonText: checked ? colours.highlightedText : colours.buttonText

    SystemPalette {
        id: colours
        colorGroup: button.enabled ? SystemPalette.Active : SystemPalette.Disabled
    }

    background: Rectangle {
        implicitWidth: 20
        implicitHeight: 20
        radius: 2
        visible: button.checked || button.down || button.hovered || button.visualFocus
        color: button.checked || button.down ? colours.highlight
                                             : Qt.rgba(colours.highlight.r, colours.highlight.g, colours.highlight.b, 0.35)
        border.color: button.visualFocus ? colours.highlightedText : "transparent"
    }
}
