import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Noise")
        name: "noise"
        from: 0
        to: 200
        defaultValue: 40
        integer: true
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Contrast")
        name: "contrast"
        from: 0
        to: 400
        defaultValue: 160
        integer: true
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Brightness")
        name: "brightness"
        from: 0
        to: 400
        defaultValue: 70
        integer: true
        keyframable: true
        suffix: "%"
    }
}
