import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Runs the filter's analysis of its whole clip as a job and tells how it went.
RowLayout {
    id: row
    property bool isAudio: false
    property int labelWidth: 120

    Layout.fillWidth: true
    spacing: 6

    function analysed() { return filter.get("results").length > 0 }

    Item { Layout.preferredWidth: row.labelWidth }
    Button {
        id: button
        objectName: "analyzeButton"
        text: qsTr("Analyze")
        onClicked: {
            enabled = false
            status.text = qsTr("Analysis queued; it runs in Jobs.")
            filter.analyze(row.isAudio)
        }
    }
    Label {
        id: status
        objectName: "analyzeStatus"
        text: row.analysed() ? qsTr("Analysed") : qsTr("Not analysed yet")
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    Connections {
        target: filter
        function onAnalyzeFinished(isSuccess) {
            button.enabled = true
            status.text = isSuccess ? qsTr("Analysed") : qsTr("The analysis failed; see its log in Jobs.")
        }
    }
}
