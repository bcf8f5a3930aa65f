import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Gain")
        name: "av.g"
        from: -20
        to: 20
        stepSize: 0.5
        decimals: 1
        defaultValue: 0
        suffix: "dB"
    }
    SliderRow {
        label: qsTr("Frequency")
        name: "av.f"
        from: 1000
        to: 16000
        defaultValue: 3000
        integer: true
        suffix: "Hz"
    }
}
