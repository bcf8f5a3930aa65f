import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Shadows red")
        name: "lift_r"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 0
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Shadows green")
        name: "lift_g"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 0
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Shadows blue")
        name: "lift_b"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 0
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Midtones red")
        name: "gamma_r"
        from: 0
        to: 500
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Midtones green")
        name: "gamma_g"
        from: 0
        to: 500
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Midtones blue")
        name: "gamma_b"
        from: 0
        to: 500
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Highlights red")
        name: "gain_r"
        from: 0
        to: 500
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Highlights green")
        name: "gain_g"
        from: 0
        to: 500
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Highlights blue")
        name: "gain_b"
        from: 0
        to: 500
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
}
