import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"av.all": "1"})
    SliderRow {
        label: qsTr("Delay")
        name: "av.delays"
        from: 0
        to: 5000
        defaultValue: 100
        integer: true
        suffix: "ms"
    }
}
