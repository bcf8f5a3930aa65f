import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Free text, written when editing ends.
FilterRow {
    id: row
    property alias placeholderText: field.placeholderText

    function read(position) { return filter.get(name, position) }
    function write(value, position) { filter.set(name, String(value), position) }

    onReload: field.text = read(-1)

    TextField {
        id: field
        Layout.fillWidth: true
        selectByMouse: true
        onEditingFinished: row.store(text)
    }
}
