import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"mode": 0})
    SliderRow {
        label: qsTr("Radius")
        name: "radius"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 50
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Feathering")
        name: "smooth"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 80
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Centre X")
        name: "x"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 50
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Centre Y")
        name: "y"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 50
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Transparency")
        name: "opacity"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 0
        keyframable: true
        suffix: "%"
    }
}
