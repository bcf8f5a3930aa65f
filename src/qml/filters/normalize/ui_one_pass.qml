import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Target loudness")
        name: "target_loudness"
        from: -50
        to: -10
        stepSize: 0.5
        decimals: 1
        defaultValue: -23
        suffix: "LUFS"
    }
    SliderRow {
        label: qsTr("Window")
        name: "window"
        from: 1
        to: 60
        stepSize: 0.5
        decimals: 1
        defaultValue: 3
        suffix: "s"
        toolTip: qsTr("How much sound is measured at a time")
    }
    SliderRow {
        label: qsTr("Most boost")
        name: "max_gain"
        from: 0
        to: 30
        stepSize: 0.5
        decimals: 1
        defaultValue: 15
        suffix: "dB"
    }
    SliderRow {
        label: qsTr("Most cut")
        name: "min_gain"
        from: -30
        to: 0
        stepSize: 0.5
        decimals: 1
        defaultValue: -15
        suffix: "dB"
    }
}
