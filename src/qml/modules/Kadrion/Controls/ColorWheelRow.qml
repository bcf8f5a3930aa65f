import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

// A colour wheel over three number rows (red, green, blue): picking on the wheel sets
// the three, and the wheel follows them. `full` is the rows' value at a full component.
RowLayout {
    id: wheelRow
    property string label
    property var rows: []
    property real full: 100
    property bool following: false

    Layout.fillWidth: true
    spacing: 6

    function apply() {
        var parts = [wheel.redF, wheel.greenF, wheel.blueF]
        for (var i = 0; i < rows.length; ++i) {
            rows[i].store(parts[i] * full)
            rows[i].reload()
        }
    }
    function follow() {
        if (rows.length < 3)
            return
        following = true
        function part(row) { return Math.max(0, Math.min(1, row.current() / full)) }
        wheel.color = Qt.rgba(part(rows[0]), part(rows[1]), part(rows[2]), 1)
        following = false
    }

    Label {
        text: wheelRow.label
        Layout.preferredWidth: 120
        horizontalAlignment: Text.AlignRight
    }
    ColorWheelItem {
        id: wheel
        objectName: "colorWheel"
        Layout.preferredWidth: 154
        Layout.preferredHeight: 140
        step: 0.01
        onColorChanged: if (!wheelRow.following) wheelRow.apply()
    }
    Item { Layout.fillWidth: true }

    Component.onCompleted: {
        for (var i = 0; i < rows.length; ++i)
            rows[i].reload.connect(follow)
        follow()
    }
}
