import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Saved sets of a panel's values: pick one to apply it, type a name and save the
// values in force, or delete the set shown.
ColumnLayout {
    id: row
    // The engine properties a preset holds.
    property var parameters: []
    property int labelWidth: 120

    signal applied()

    Layout.fillWidth: true
    spacing: 2

    function listed(name) { return filter.presets.indexOf(name) > 0 }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        Label {
            text: qsTr("Preset")
            Layout.preferredWidth: row.labelWidth
            horizontalAlignment: Text.AlignRight
        }
        ComboBox {
            id: combo
            objectName: "presetCombo"
            Layout.fillWidth: true
            editable: true
            model: filter.presets
            onActivated: {
                message.text = ""
                if (index > 0) {
                    filter.preset(textAt(index))
                    row.applied()
                }
            }
            onAccepted: saveButton.clicked()
        }
        Button {
            id: saveButton
            objectName: "savePresetButton"
            text: qsTr("Save")
            enabled: combo.editText.trim().length > 0
            onClicked: {
                message.text = ""
                var index = filter.savePreset(row.parameters, combo.editText.trim())
                if (index > 0)
                    combo.currentIndex = index
            }
        }
        Button {
            objectName: "deletePresetButton"
            text: qsTr("Delete")
            enabled: row.listed(combo.editText)
            onClicked: {
                filter.deletePreset(combo.editText)
                combo.currentIndex = 0
                combo.editText = ""
            }
        }
    }
    Label {
        id: message
        objectName: "presetMessage"
        visible: text.length > 0
        color: "#c0392b"
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    Connections {
        target: filter
        function onPresetSaveFailed(reason) { message.text = qsTr("The preset was not saved: %1").arg(reason) }
    }
    Component.onCompleted: filter.loadPresets()
}
