import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"transition.fill": 1, "transition.distort": 0, "transition.valign": "middle", "transition.halign": "center", "background": "color:#00000000"})
    SliderRow {
        label: qsTr("Angle")
        name: "transition.fix_rotate_x"
        from: -360
        to: 360
        stepSize: 0.5
        decimals: 1
        defaultValue: 0
        keyframable: true
        suffix: "\u00b0"
    }
    SliderRow {
        label: qsTr("Tilt")
        name: "transition.fix_rotate_y"
        from: -360
        to: 360
        stepSize: 0.5
        decimals: 1
        defaultValue: 0
        keyframable: true
        suffix: "\u00b0"
    }
    SliderRow {
        label: qsTr("Spin")
        name: "transition.fix_rotate_z"
        from: -360
        to: 360
        stepSize: 0.5
        decimals: 1
        defaultValue: 0
        keyframable: true
        suffix: "\u00b0"
    }
}
