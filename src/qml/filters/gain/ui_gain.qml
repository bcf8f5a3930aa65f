import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Gain")
        name: "level"
        from: -70
        to: 24
        stepSize: 0.5
        decimals: 1
        defaultValue: 0
        keyframable: true
        suffix: "dB"
    }
}
