import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Input")
        name: "av.in_gain"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 60
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Output")
        name: "av.out_gain"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 30
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Delay")
        name: "av.delays"
        from: 1
        to: 5000
        defaultValue: 500
        integer: true
        suffix: "ms"
    }
    SliderRow {
        label: qsTr("Decay")
        name: "av.decays"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 50
        suffix: "%"
    }
}
