import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Cut-off")
        name: "av.f"
        from: 20
        to: 20000
        defaultValue: 200
        integer: true
        suffix: "Hz"
    }
    ComboRow {
        label: qsTr("Slope")
        name: "av.p"
        defaultValue: "2"
        choices: [{ text: qsTr("12 dB per octave"), value: "2" }, { text: qsTr("6 dB per octave"), value: "1" }]
    }
}
