import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Threshold")
        name: "av.threshold"
        from: 0.1
        to: 100
        stepSize: 0.5
        decimals: 1
        factor: 100
        defaultValue: 12.5
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Ratio")
        name: "av.ratio"
        from: 1
        to: 20
        stepSize: 0.5
        decimals: 1
        defaultValue: 2
    }
    SliderRow {
        label: qsTr("Attack")
        name: "av.attack"
        from: 0.01
        to: 2000
        stepSize: 1
        decimals: 2
        defaultValue: 20
        suffix: "ms"
    }
    SliderRow {
        label: qsTr("Release")
        name: "av.release"
        from: 0.01
        to: 9000
        stepSize: 10
        decimals: 2
        defaultValue: 250
        suffix: "ms"
    }
    SliderRow {
        label: qsTr("Make-up gain")
        name: "av.makeup"
        from: 1
        to: 64
        stepSize: 0.5
        decimals: 1
        defaultValue: 1
    }
}
