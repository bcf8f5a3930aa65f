import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Saturation")
        name: "0"
        from: 0
        to: 800
        stepSize: 1
        factor: 800
        defaultValue: 100
        keyframable: true
        suffix: "%"
    }
}
