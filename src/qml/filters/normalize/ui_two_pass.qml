import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    Label {
        text: qsTr("The loudness of the whole clip is measured once, then brought to the target.")
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    AnalyzeRow {
        isAudio: true
    }
    SliderRow {
        label: qsTr("Target loudness")
        name: "program"
        from: -50
        to: -10
        stepSize: 0.5
        decimals: 1
        defaultValue: -23
        suffix: "LUFS"
    }
}
