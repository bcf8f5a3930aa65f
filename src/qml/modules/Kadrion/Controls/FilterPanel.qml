import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The frame of every filter panel: a column of parameter rows with even margins.
// A panel sets `defaults` (engine property: value) for a new filter's settings that
// no row shows.
Item {
    id: panel
    default property alias rows: column.data
    property var defaults: ({})
    property int labelWidth: 120

    implicitWidth: column.implicitWidth + 2 * column.anchors.margins
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins
    width: 360
    height: implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6
    }

    Component.onCompleted: {
        if (!filter || !filter.isNew)
            return
        for (var name in defaults)
            filter.set(name, defaults[name])
    }
}
