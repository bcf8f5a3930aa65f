import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Contrast")
        name: "0"
        from: 0
        to: 100
        stepSize: 1
        decimals: 0
        factor: 100
        defaultValue: 50
        keyframable: true
        suffix: "%"
    }
}
