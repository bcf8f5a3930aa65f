import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    ColorRow {
        label: qsTr("Neutral colour")
        name: "0"
        defaultValue: "#ff7f7f7f"
        keyframable: true
        toolTip: qsTr("A colour of the picture that should be grey")
    }
    SliderRow {
        label: qsTr("Colour temperature")
        name: "1"
        from: 2000
        to: 15000
        stepSize: 50
        factor: 15000
        defaultValue: 6500
        keyframable: true
        suffix: "K"
    }
}
