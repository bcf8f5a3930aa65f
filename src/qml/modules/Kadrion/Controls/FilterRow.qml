import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Base of the parameter rows: one engine property of the current filter, read and
// written as a plain value or, once keyed, as a key at the playhead. Rows override
// read() and write() for other kinds of value and redraw on reload().
RowLayout {
    id: row
    property string label
    property string name
    property bool keyframable: false
    property var defaultValue: undefined
    property string toolTip
    property int labelWidth: 120
    default property alias content: body.data

    signal reload()

    Layout.fillWidth: true
    spacing: 6

    function read(position) { return filter.getDouble(name, position) }
    function write(value, position) { filter.set(name, value, position) }

    // Key positions count from the filter's in point; the playhead from the clip's.
    function keyPosition() {
        if (typeof producer === "undefined" || !producer)
            return 0
        return Math.max(0, producer.position + producer.in - filter.in)
    }
    // From the engine's keys, not the property's text: the engine rewrites that text
    // while it renders, and text read meanwhile may be gone.
    function isKeyed() {
        return keyframable && filter.keyframeCount(name) > 0
    }
    // The value in force at the playhead.
    function current() { return read(isKeyed() ? keyPosition() : -1) }
    function store(value) {
        write(value, isKeyed() ? keyPosition() : -1)
    }
    function reset() {
        if (defaultValue !== undefined)
            store(defaultValue)
        reload()
    }
    // Keeps the value in force at the playhead either way.
    function setKeyed(on) {
        var value = read(isKeyed() ? keyPosition() : -1)
        filter.resetProperty(name)
        if (on) {
            write(value, 0)
            if (keyPosition() > 0)
                write(value, keyPosition())
        } else {
            write(value, -1)
        }
        reload()
    }

    Label {
        text: row.label
        Layout.preferredWidth: row.labelWidth
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        ToolTip.visible: row.toolTip.length > 0 && labelArea.containsMouse
        ToolTip.delay: 500
        ToolTip.text: row.toolTip
        MouseArea {
            id: labelArea
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
    }
    RowLayout {
        id: body
        Layout.fillWidth: true
        spacing: 6
    }
    ResetButton {
        visible: row.defaultValue !== undefined
        onClicked: row.reset()
    }
    KeyframeButton {
        id: keyButton
        visible: row.keyframable
        onClicked: row.setKeyed(checked)
    }

    Connections {
        target: row
        function onReload() { keyButton.checked = row.isKeyed() }
    }
    Connections {
        target: typeof producer !== "undefined" ? producer : null
        ignoreUnknownSignals: true
        function onPositionChanged() { if (row.isKeyed()) row.reload() }
    }
    Component.onCompleted: {
        if (filter.isNew && defaultValue !== undefined)
            write(defaultValue, -1)
        reload()
    }
}
