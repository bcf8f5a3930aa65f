import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The frame of every filter panel: a preset row over a column of parameter rows
// with even margins. A panel sets `defaults` (engine property: value) for a new
// filter's settings that no row shows.
Item {
    id: panel
    default property alias rows: column.data
    property var defaults: ({})
    property int labelWidth: 120

    implicitWidth: column.implicitWidth + 2 * column.anchors.margins
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins
    width: 360
    height: implicitHeight

    // The engine properties of the parameter rows and of the defaults.
    function parameterNames() {
        var names = Object.keys(defaults)
        for (var i = 0; i < column.children.length; ++i) {
            var child = column.children[i]
            if (typeof child.store === "function" && child.name && names.indexOf(child.name) < 0)
                names.push(child.name)
        }
        return names
    }
    function reloadRows() {
        for (var i = 0; i < column.children.length; ++i) {
            if (typeof column.children[i].store === "function")
                column.children[i].reload()
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        PresetRow {
            id: presets
            objectName: "presetRow"
            labelWidth: panel.labelWidth
            onApplied: panel.reloadRows()
        }
    }

    Component.onCompleted: {
        presets.parameters = parameterNames()
        presets.visible = presets.parameters.length > 0
        if (!filter || !filter.isNew)
            return
        for (var name in defaults)
            filter.set(name, defaults[name])
    }
}
