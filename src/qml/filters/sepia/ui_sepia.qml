import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Yellow-blue")
        name: "u"
        from: 0
        to: 255
        defaultValue: 75
        integer: true
        keyframable: true
    }
    SliderRow {
        label: qsTr("Cyan-red")
        name: "v"
        from: 0
        to: 255
        defaultValue: 150
        integer: true
        keyframable: true
    }
}
