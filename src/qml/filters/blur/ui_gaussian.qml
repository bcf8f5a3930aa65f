import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Amount")
        name: "av.sigma"
        from: 0
        to: 100
        stepSize: 0.5
        decimals: 1
        defaultValue: 2
    }
    SliderRow {
        label: qsTr("Passes")
        name: "av.steps"
        from: 1
        to: 6
        defaultValue: 1
        integer: true
    }
}
