import QtQuick 2.12

// Loudness meters: one bar per enabled measurement, side by side in a tall panel
// (orientation 2) or stacked in a wide one.
Rectangle {
    id: root

    property bool enableIntegrated: true
    property bool enableShortterm: true
    property bool enableMomentary: true
    property bool enableRange: true
    property bool enablePeak: true
    property bool enableTruePeak: true
    property int orientation: -1
    property real integrated: -100
    property real shortterm: -100
    property real momentary: -100
    property real range: 0
    property real peak: -100
    property real truePeak: -100

    readonly property bool tall: orientation === 2
    readonly property var meters: {
        var all = [
            { enabled: enableMomentary, name: qsTr("Momentary"), value: momentary, unit: qsTr("LUFS"), low: -50, high: 0 },
            { enabled: enableShortterm, name: qsTr("Short Term"), value: shortterm, unit: qsTr("LUFS"), low: -50, high: 0 },
            { enabled: enableIntegrated, name: qsTr("Integrated"), value: integrated, unit: qsTr("LUFS"), low: -50, high: 0 },
            { enabled: enableRange, name: qsTr("Range"), value: range, unit: qsTr("LU"), low: 0, high: 30 },
            { enabled: enablePeak, name: qsTr("Peak"), value: peak, unit: qsTr("dBFS"), low: -50, high: 3 },
            { enabled: enableTruePeak, name: qsTr("True Peak"), value: truePeak, unit: qsTr("dBTP"), low: -50, high: 3 }
        ]
        return all.filter(function (meter) { return meter.enabled })
    }

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    color: palette.window

    Grid {
        id: grid
        anchors.fill: parent
        anchors.margins: 2
        spacing: 4
        columns: root.tall ? Math.max(1, root.meters.length) : 1
        rows: root.tall ? 1 : Math.max(1, root.meters.length)

        Repeater {
            model: root.meters

            Item {
                id: meter

                readonly property real fill: {
                    var span = modelData.high - modelData.low
                    var level = (modelData.value - modelData.low) / span
                    return Math.max(0, Math.min(1, level))
                }
                readonly property string valueText: modelData.value <= -100 ? "-inf" : modelData.value.toFixed(1)

                width: root.tall ? 50 : grid.width
                height: root.tall ? grid.height : 43

                Text {
                    id: title
                    text: modelData.name
                    color: palette.windowText
                    font.pointSize: 8
                    elide: Text.ElideRight
                    width: root.tall ? parent.width : 80
                    horizontalAlignment: root.tall ? Text.AlignHCenter : Text.AlignLeft
                }
                Text {
                    id: reading
                    text: meter.valueText + " " + modelData.unit
                    color: palette.windowText
                    font.pointSize: 8
                    font.bold: true
                    width: root.tall ? parent.width : 80
                    horizontalAlignment: root.tall ? Text.AlignHCenter : Text.AlignLeft
                    anchors.top: title.bottom
                }
                Rectangle {
                    id: track
                    color: Qt.darker(palette.window, 1.4)
                    border.color: palette.mid
                    radius: 2
                    x: root.tall ? (parent.width - width) / 2 : 84
                    y: root.tall ? reading.y + reading.height + 2 : 4
                    width: root.tall ? 20 : parent.width - 88
                    height: root.tall ? parent.height - y : parent.height - 8

                    Rectangle {
                        radius: 2
                        color: meter.fill > 0.9 ? "#d03030" : (meter.fill > 0.75 ? "#d0c030" : "#30b040")
                        x: 1
                        y: root.tall ? parent.height - 1 - height : 1
                        width: root.tall ? parent.width - 2 : Math.max(0, (parent.width - 2) * meter.fill)
                        height: root.tall ? Math.max(0, (parent.height - 2) * meter.fill) : parent.height - 2
                    }
                }
            }
        }
    }
}
