import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"av.t": "o"})
    SliderRow {
        label: qsTr("Frequency")
        name: "av.f"
        from: 20
        to: 20000
        defaultValue: 1000
        integer: true
        suffix: "Hz"
    }
    SliderRow {
        label: qsTr("Width")
        name: "av.w"
        from: 0.1
        to: 4
        stepSize: 0.05
        decimals: 2
        defaultValue: 1
        suffix: "octaves"
    }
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
}
