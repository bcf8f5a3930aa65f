import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Qt.labs.platform 1.1 as Platform
import org.kadrion.qml 1.0
import Kadrion.Controls 1.0

// Formatted text edited in place: the engine draws the editor's HTML into the area.
FilterPanel {
    id: panel
    width: 460
    defaults: ({"argument": "", "bgcolour": "#00000000", "html": initialHtml})
    // The format is on the text itself, so that what is typed over it takes it on.
    readonly property string initialHtml: "<p align=\"center\"><span style=\"font-family:'Sans'; font-size:48pt; "
                                          + "color:#ffffff;\">" + qsTr("Text") + "</span></p>"

    ColumnLayout {
        id: editorRow
        objectName: "richTextEditor"
        Layout.fillWidth: true
        spacing: 4
        // The row of presets and resets: the engine property this row edits.
        property string name: "html"
        // Clear until the editor shows what the filter holds, and while it is put there:
        // the editor's own empty start must not replace the filter's text.
        property bool loading: true

        function store(value) { filter.set(name, String(value)) }
        function reload() {
            var html = filter.get(name)
            loading = true
            editor.text = html.length > 0 ? html : panel.initialHtml
            loading = false
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 2
            FormatButton {
                objectName: "boldButton"
                text: "B"
                font.bold: true
                checked: richText.bold
                onClicked: richText.bold = !richText.bold
                tip: qsTr("Bold")
            }
            FormatButton {
                objectName: "italicButton"
                text: "I"
                font.italic: true
                checked: richText.italic
                onClicked: richText.italic = !richText.italic
                tip: qsTr("Italic")
            }
            FormatButton {
                objectName: "underlineButton"
                text: "U"
                font.underline: true
                checked: richText.underline
                onClicked: richText.underline = !richText.underline
                tip: qsTr("Underline")
            }
            ToolSeparator {}
            Repeater {
                model: [{ text: "\u2630", tip: qsTr("Align left"), value: Qt.AlignLeft, button: "alignLeftButton" },
                        { text: "\u2261", tip: qsTr("Centre"), value: Qt.AlignHCenter, button: "alignCentreButton" },
                        { text: "\u2637", tip: qsTr("Align right"), value: Qt.AlignRight, button: "alignRightButton" }]
                FormatButton {
                    objectName: modelData.button
                    text: modelData.text
                    checked: (richText.alignment & modelData.value) !== 0
                    onClicked: richText.alignment = modelData.value
                    tip: modelData.tip
                }
            }
            ToolSeparator {}
            FormatButton {
                id: colourButton
                objectName: "colourButton"
                contentItem: Rectangle {
                    implicitWidth: 18
                    implicitHeight: 18
                    color: richText.textColor
                    border.color: colourButton.palette.mid
                    radius: 2
                }
                onClicked: {
                    colourDialog.currentColor = richText.textColor
                    colourDialog.open()
                }
                tip: qsTr("Text colour")
            }
            FormatButton {
                objectName: "tableButton"
                text: "\u25A6"
                onClicked: richText.insertTable(2, 2, 1)
                tip: qsTr("Insert a table")
            }
            Item { Layout.fillWidth: true }
            FormatButton {
                objectName: "loadButton"
                text: qsTr("Open...")
                onClicked: openDialog.open()
                tip: qsTr("Load the text from an HTML or text file")
            }
            FormatButton {
                objectName: "saveButton"
                text: qsTr("Save...")
                onClicked: saveDialog.open()
                tip: qsTr("Save the text as an HTML file")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            ComboBox {
                id: fontCombo
                objectName: "fontCombo"
                Layout.fillWidth: true
                model: Qt.fontFamilies()
                onActivated: richText.fontFamily = currentText
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("Font")
            }
            NumberBox {
                id: sizeBox
                objectName: "sizeBox"
                realFrom: 4
                realTo: 400
                realValue: 48
                onRealValueModified: richText.fontSize = value
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("Size in points")
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            // Dark like most video, so that light text shows as it will over the picture.
            color: "#202020"
            border.color: editor.activeFocus ? editor.palette.highlight : editor.palette.mid
            radius: 2
            Flickable {
                id: flick
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                contentWidth: width
                contentHeight: editor.implicitHeight
                ScrollBar.vertical: ScrollBar {}
                TextArea.flickable: TextArea {
                    id: editor
                    objectName: "richTextArea"
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    persistentSelection: true
                    color: "white"
                    background: null
                    onTextChanged: {
                        if (!editorRow.loading)
                            editorRow.store(text)
                    }
                }
            }
        }
        RichText {
            id: richText
            target: editor
            cursorPosition: editor.cursorPosition
            selectionStart: editor.selectionStart
            selectionEnd: editor.selectionEnd
            // A loaded file arrives here; the editor shows it and the filter keeps it.
            onTextChanged: editor.text = text
            onError: errorLabel.text = message
            // The controls follow the format at the cursor; the user's own choice moves them too.
            onFontFamilyChanged: {
                var index = fontCombo.find(fontFamily)
                if (index >= 0)
                    fontCombo.currentIndex = index
            }
            onFontSizeChanged: {
                if (fontSize > 0)
                    sizeBox.realValue = fontSize
            }
        }
        Label {
            id: errorLabel
            objectName: "richTextError"
            Layout.fillWidth: true
            visible: text.length > 0
            color: "#ff8080"
            wrapMode: Text.Wrap
        }
        Platform.ColorDialog {
            id: colourDialog
            title: qsTr("Text colour")
            onAccepted: richText.textColor = color
        }
        Platform.FileDialog {
            id: openDialog
            title: qsTr("Open Text")
            nameFilters: [qsTr("HTML or text (*.html *.htm *.txt)"), qsTr("All files (*)")]
            onAccepted: richText.fileUrl = file
        }
        Platform.FileDialog {
            id: saveDialog
            title: qsTr("Save Text")
            fileMode: Platform.FileDialog.SaveFile
            defaultSuffix: "html"
            nameFilters: [qsTr("HTML (*.html *.htm)")]
            onAccepted: richText.saveAs(file, "html")
        }
        Component.onCompleted: reload()
    }
    ColorRow {
        label: qsTr("Background")
        name: "bgcolour"
        defaultValue: "#00000000"
        showAlpha: true
    }
    RectRow {
        label: qsTr("Area")
        name: "geometry"
    }
}
