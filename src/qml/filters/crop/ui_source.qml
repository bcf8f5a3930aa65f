import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"active": 1})
    SliderRow {
        label: qsTr("Left")
        name: "left"
        from: 0
        to: 4000
        defaultValue: 0
        integer: true
        suffix: "px"
    }
    SliderRow {
        label: qsTr("Right")
        name: "right"
        from: 0
        to: 4000
        defaultValue: 0
        integer: true
        suffix: "px"
    }
    SliderRow {
        label: qsTr("Top")
        name: "top"
        from: 0
        to: 4000
        defaultValue: 0
        integer: true
        suffix: "px"
    }
    SliderRow {
        label: qsTr("Bottom")
        name: "bottom"
        from: 0
        to: 4000
        defaultValue: 0
        integer: true
        suffix: "px"
    }
    CheckRow {
        label: qsTr("Centre")
        name: "center"
        defaultValue: false
        text: qsTr("Crop to the project shape")
    }
}
