import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    ColorRow {
        label: qsTr("Key colour")
        name: "key"
        defaultValue: "#ff00ff00"
        keyframable: true
    }
    SliderRow {
        label: qsTr("Distance")
        name: "variance"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 15
        keyframable: true
        suffix: "%"
    }
}
