import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Amplitude")
        name: "wave"
        from: 1
        to: 500
        defaultValue: 10
        integer: true
        keyframable: true
    }
    SliderRow {
        label: qsTr("Speed")
        name: "speed"
        from: 0
        to: 1000
        defaultValue: 5
        integer: true
        keyframable: true
    }
    CheckRow {
        label: qsTr("Horizontal")
        name: "deformX"
        defaultValue: true
        text: qsTr("Deform across")
    }
    CheckRow {
        label: qsTr("Vertical")
        name: "deformY"
        defaultValue: true
        text: qsTr("Deform up and down")
    }
}
