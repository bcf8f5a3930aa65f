import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Shake")
        name: "delta"
        from: 0
        to: 400
        defaultValue: 14
        integer: true
        keyframable: true
        suffix: "px"
    }
    SliderRow {
        label: qsTr("Shaken frames")
        name: "every"
        from: 0
        to: 100
        defaultValue: 20
        integer: true
        keyframable: true
        suffix: "%"
    }
    SliderRow {
        label: qsTr("Brighter by")
        name: "brightnessdelta_up"
        from: 0
        to: 100
        defaultValue: 20
        integer: true
        keyframable: true
    }
    SliderRow {
        label: qsTr("Darker by")
        name: "brightnessdelta_down"
        from: 0
        to: 100
        defaultValue: 30
        integer: true
        keyframable: true
    }
    SliderRow {
        label: qsTr("Flickering frames")
        name: "brightnessdelta_every"
        from: 0
        to: 100
        defaultValue: 70
        integer: true
        keyframable: true
        suffix: "%"
    }
}
