import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Qt.labs.platform 1.1 as Platform
import Kadrion.Controls 1.0

// A colour, stored as the engine's "#aarrggbb" text.
FilterRow {
    id: row
    property bool showAlpha: false

    function read(position) { return filter.get(name, position) }
    function write(value, position) { filter.set(name, String(value), position) }
    function engineText(color) {
        function hex(v) { var s = Math.round(v * 255).toString(16); return s.length < 2 ? "0" + s : s }
        return "#" + hex(color.a) + hex(color.r) + hex(color.g) + hex(color.b)
    }

    onReload: {
        var text = read(isKeyed() ? keyPosition() : -1)
        swatch.color = text.length > 0 ? text : "black"
    }

    Button {
        id: chooser
        Layout.fillWidth: true
        implicitHeight: 28
        onClicked: {
            dialog.currentColor = swatch.color
            dialog.open()
        }
        contentItem: Rectangle {
            id: swatch
            border.color: chooser.palette.mid
            radius: 2
        }
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Choose a colour")
    }
    Button {
        objectName: "pickColorButton"
        implicitWidth: 28
        implicitHeight: 28
        padding: 4
        display: AbstractButton.IconOnly
        icon.source: "images/pick-color.svg"
        // The window's text colour: the style's own may not show on the window's button.
        icon.color: windowPalette.buttonText
        icon.width: 20
        icon.height: 20
        onClicked: picker.pickColor()
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Pick a colour from the screen")
    }
    SystemPalette { id: windowPalette; colorGroup: SystemPalette.Active }
    ColorPickerItem {
        id: picker
        onColorPicked: {
            swatch.color = color
            row.store(row.engineText(swatch.color))
        }
    }
    Platform.ColorDialog {
        id: dialog
        title: row.label
        options: row.showAlpha ? Platform.ColorDialog.ShowAlphaChannel : 0
        onAccepted: {
            swatch.color = color
            row.store(row.engineText(color))
        }
    }
}
