import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// An on/off engine property stored as 1 or 0.
FilterRow {
    id: row
    property string text

    function read(position) { return filter.getDouble(name, position) !== 0 }
    function write(value, position) { filter.set(name, value ? 1 : 0, position) }

    onReload: box.checked = read(isKeyed() ? keyPosition() : -1)

    CheckBox {
        id: box
        text: row.text
        Layout.fillWidth: true
        onClicked: row.store(checked)
    }
}
