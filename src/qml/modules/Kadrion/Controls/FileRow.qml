import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Qt.labs.platform 1.1 as Platform

// A file path: typed, or chosen in a file dialog.
FilterRow {
    id: row
    property var nameFilters: []

    function read(position) { return filter.get(name, position) }
    function write(value, position) { filter.set(name, String(value), position) }

    onReload: field.text = read(-1)

    TextField {
        id: field
        Layout.fillWidth: true
        selectByMouse: true
        placeholderText: qsTr("No file")
        // The style's own half-strength hint does not read on a dark field.
        placeholderTextColor: Qt.rgba(color.r, color.g, color.b, 0.75)
        onEditingFinished: row.store(text.trim())
    }
    Button {
        text: qsTr("Open...")
        onClicked: dialog.open()
    }
    Platform.FileDialog {
        id: dialog
        title: row.label
        nameFilters: row.nameFilters
        onAccepted: {
            var path = decodeURIComponent(file.toString().replace(/^file:\/\//, ""))
            field.text = path
            row.store(path)
        }
    }
}
