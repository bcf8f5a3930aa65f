import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// A rectangle in pixels of the project frame: position and size boxes.
FilterRow {
    id: row
    property real rectOpacity: 1.0

    // The engine draws over the whole frame while the property is unset: a new filter holds that.
    defaultValue: Qt.rect(0, 0, profile.width, profile.height)

    function read(position) {
        return filter.get(name).length > 0 ? filter.getRect(name, position) : defaultValue
    }
    function write(value, position) { filter.set(name, value, row.rectOpacity, position) }
    function current() { return Qt.rect(xBox.realValue, yBox.realValue, wBox.realValue, hBox.realValue) }

    onReload: {
        var rect = read(isKeyed() ? keyPosition() : -1)
        xBox.realValue = rect.x
        yBox.realValue = rect.y
        wBox.realValue = rect.width
        hBox.realValue = rect.height
    }

    GridLayout {
        columns: 4
        Layout.fillWidth: true
        Label { text: qsTr("X") }
        NumberBox { id: xBox; realFrom: -100000; realTo: 100000; onRealValueModified: row.store(row.current()) }
        Label { text: qsTr("Y") }
        NumberBox { id: yBox; realFrom: -100000; realTo: 100000; onRealValueModified: row.store(row.current()) }
        Label { text: qsTr("W") }
        NumberBox { id: wBox; realFrom: 0; realTo: 100000; onRealValueModified: row.store(row.current()) }
        Label { text: qsTr("H") }
        NumberBox { id: hBox; realFrom: 0; realTo: 100000; onRealValueModified: row.store(row.current()) }
    }
}
