import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"circle": 0})
    RectRow {
        label: qsTr("Keep")
        name: "rect"
        keyframable: true
    }
    SliderRow {
        label: qsTr("Corner radius")
        name: "radius"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 0
        keyframable: true
        suffix: "%"
    }
    ColorRow {
        label: qsTr("Padding colour")
        name: "color"
        defaultValue: "#00000000"
        showAlpha: true
    }
}
