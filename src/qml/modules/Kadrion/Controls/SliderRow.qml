import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// A number as slider and spin box. `factor` scales the engine value for display
// (0..1 shown as 0..100 %, for example).
FilterRow {
    id: row
    property real from: 0
    property real to: 100
    property real stepSize: 1
    property int decimals: 0
    property real factor: 1
    property string suffix
    property bool integer: false

    function write(value, position) {
        var engineValue = value / factor
        if (integer)
            filter.set(name, Math.round(engineValue), position)
        else
            filter.set(name, engineValue, position)
    }
    function read(position) { return filter.getDouble(name, position) * factor }

    onReload: {
        var value = read(isKeyed() ? keyPosition() : -1)
        slider.value = value
        box.realValue = value
    }

    Slider {
        id: slider
        Layout.fillWidth: true
        Layout.minimumWidth: 80
        from: row.from
        to: row.to
        stepSize: row.stepSize
        onMoved: {
            box.realValue = value
            row.store(value)
        }
    }
    NumberBox {
        id: box
        decimals: row.decimals
        realFrom: row.from
        realTo: row.to
        realStep: row.stepSize
        onRealValueModified: {
            slider.value = value
            row.store(value)
        }
    }
    Label {
        text: row.suffix
        visible: row.suffix.length > 0
    }
}
