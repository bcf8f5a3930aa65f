import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Block width")
        name: "0"
        from: 0
        to: 100
        stepSize: 0.5
        decimals: 1
        factor: 100
        defaultValue: 2
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Block height")
        name: "1"
        from: 0
        to: 100
        stepSize: 0.5
        decimals: 1
        factor: 100
        defaultValue: 2
        keyframable: true
        suffix: "%"
    }
}
