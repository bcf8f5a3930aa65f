import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"transition.fill": 1, "transition.distort": 0, "transition.valign": "middle", "transition.halign": "center", "background": "color:#00000000"})
    RectRow {
        label: qsTr("Position and size")
        name: "transition.rect"
        keyframable: true
    }
    SliderRow {
        label: qsTr("Rotation")
        name: "transition.fix_rotate_x"
        from: -360
        to: 360
        stepSize: 0.5
        decimals: 1
        defaultValue: 0
        keyframable: true
        suffix: "\u00b0"
    }
    ComboRow {
        label: qsTr("Fit")
        name: "transition.distort"
        defaultValue: "0"
        choices: [{ text: qsTr("Keep the shape"), value: "0" }, { text: qsTr("Stretch to the box"), value: "1" }]
    }
}
