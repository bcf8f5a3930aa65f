import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Width")
        name: "hradius"
        from: 0
        to: 100
        stepSize: 0.5
        decimals: 1
        defaultValue: 1
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Height")
        name: "vradius"
        from: 0
        to: 100
        stepSize: 0.5
        decimals: 1
        defaultValue: 1
        keyframable: true
        suffix: "%"
    }
}
