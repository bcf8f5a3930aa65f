import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Gamma")
        name: "gamma"
        from: 0.1
        to: 5
        stepSize: 0.05
        decimals: 2
        defaultValue: 1
        keyframable: true
    }
}
