import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    SliderRow {
        label: qsTr("Hue")
        name: "av.h"
        from: -180
        to: 180
        defaultValue: 0
        suffix: "\u00b0"
    }
    SliderRow {
        label: qsTr("Saturation")
        name: "av.s"
        from: 0
        to: 10
        stepSize: 0.05
        decimals: 2
        defaultValue: 1
    }
    SliderRow {
        label: qsTr("Brightness")
        name: "av.b"
        from: -10
        to: 10
        stepSize: 0.1
        decimals: 2
        defaultValue: 0
    }
}
