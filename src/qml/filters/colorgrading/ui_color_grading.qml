import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

// Lift, gamma and gain per colour: a wheel for each range over its three exact rows.
// The midtone and highlight wheels reach twice the neutral level; the rows go further.
FilterPanel {
    ColorWheelRow {
        objectName: "liftWheel"
        label: qsTr("Shadows")
        full: 100
        rows: [liftR, liftG, liftB]
    }
    SliderRow {
        id: liftR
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
        id: liftG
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
        id: liftB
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
    ColorWheelRow {
        objectName: "gammaWheel"
        label: qsTr("Midtones")
        full: 200
        rows: [gammaR, gammaG, gammaB]
    }
    SliderRow {
        id: gammaR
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
        id: gammaG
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
        id: gammaB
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
    ColorWheelRow {
        objectName: "gainWheel"
        label: qsTr("Highlights")
        full: 200
        rows: [gainR, gainG, gainB]
    }
    SliderRow {
        id: gainR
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
        id: gainG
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
        id: gainB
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
