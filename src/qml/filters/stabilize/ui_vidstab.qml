import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    Label {
        text: qsTr("The whole clip is analysed once; the steadier picture shows after the analysis.")
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    AnalyzeRow {
        isAudio: false
    }
    SliderRow {
        label: qsTr("Shakiness")
        name: "shakiness"
        from: 1
        to: 10
        defaultValue: 4
        integer: true
        toolTip: qsTr("How shaky the camera was")
    }
    SliderRow {
        label: qsTr("Accuracy")
        name: "accuracy"
        from: 1
        to: 15
        defaultValue: 4
        integer: true
    }
    SliderRow {
        label: qsTr("Smoothing")
        name: "smoothing"
        from: 0
        to: 100
        defaultValue: 15
        integer: true
        toolTip: qsTr("Frames looked at to smooth the camera path")
    }
    SliderRow {
        label: qsTr("Zoom")
        name: "zoom"
        from: -500
        to: 500
        defaultValue: 0
        integer: true
        suffix: "%"
    }
    CheckRow {
        label: qsTr("Borders")
        name: "crop"
        defaultValue: false
        text: qsTr("Keep the last picture at the borders")
    }
}
