import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    ComboRow {
        label: qsTr("Picture")
        name: "image_mode"
        defaultValue: "nearest"
        choices: [{ text: qsTr("Nearest frame"), value: "nearest" }, { text: qsTr("Blend frames"), value: "blend" }]
    }
    SliderRow {
        label: qsTr("Source time")
        name: "map"
        from: 0
        to: Math.max(0.1, filter.duration / profile.fps)
        decimals: 2
        stepSize: 0.04
        suffix: "s"
        keyframable: true
        toolTip: qsTr("Which moment of the source plays at the playhead; keys make speed changes")
    }
}
