import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Limit")
        name: "av.limit"
        from: 6.25
        to: 100
        stepSize: 0.5
        decimals: 1
        factor: 100
        defaultValue: 100
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Attack")
        name: "av.attack"
        from: 0.1
        to: 80
        stepSize: 0.5
        decimals: 1
        defaultValue: 5
        suffix: "ms"
    }
    SliderRow {
        label: qsTr("Release")
        name: "av.release"
        from: 1
        to: 8000
        defaultValue: 50
        integer: true
        suffix: "ms"
    }
}
