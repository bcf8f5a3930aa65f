import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The filters of the selected clip, track or output: the attached list with its
// buttons, the catalogue menu that adds one, and the panel of the current filter.
Rectangle {
    id: root

    signal currentFilterRequested(int attachedIndex)
    signal keyframesRequested()

    property int currentIndex: -1
    readonly property bool hasSelection: attachedfiltersmodel !== null && attachedfiltersmodel.isProducerSelected

    color: sysPalette.window

    function setCurrentFilter(index) {
        currentIndex = index
        attachedList.currentIndex = index
        panelLoader.source = ""
        if (index >= 0 && metadata)
            panelLoader.source = metadata.qmlFilePath
    }
    function openFilterMenu() {
        if (hasSelection)
            filterMenu.open()
    }

    SystemPalette { id: sysPalette; colorGroup: SystemPalette.Active }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4

        Label {
            objectName: "producerTitle"
            Layout.fillWidth: true
            text: root.hasSelection ? attachedfiltersmodel.producerTitle : qsTr("Select a clip, track or the output to see its filters")
            elide: Text.ElideRight
            font.bold: root.hasSelection
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 2
            ToolButton {
                objectName: "addFilterButton"
                text: qsTr("Add")
                enabled: root.hasSelection
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Add a filter (F)")
                onClicked: filterMenu.open()
            }
            ToolButton {
                objectName: "removeFilterButton"
                text: qsTr("Remove")
                enabled: root.hasSelection && root.currentIndex >= 0
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Remove the selected filter")
                onClicked: attachedfiltersmodel.remove(root.currentIndex)
            }
            ToolButton {
                objectName: "deselectFilterButton"
                text: qsTr("Deselect")
                enabled: root.currentIndex >= 0
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close the panel of the selected filter")
                onClicked: root.currentFilterRequested(-2)
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "keyframesButton"
                text: qsTr("Keyframes")
                enabled: root.currentIndex >= 0
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show the keys of the selected filter over time")
                onClicked: root.keyframesRequested()
            }
        }

        ListView {
            id: attachedList
            objectName: "attachedList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(count, 6) * 26 + 2
            Layout.minimumHeight: Layout.preferredHeight
            clip: true
            model: attachedfiltersmodel
            currentIndex: -1
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { }
            delegate: ItemDelegate {
                width: attachedList.width
                height: 26
                highlighted: ListView.isCurrentItem
                onClicked: root.currentFilterRequested(index)
                contentItem: RowLayout {
                    spacing: 6
                    CheckBox {
                        objectName: "enabledBox"
                        checked: model.checkState === Qt.Checked
                        padding: 0
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Switch the filter on or off")
                        onToggled: attachedfiltersmodel.setData(attachedfiltersmodel.index(index, 0),
                                                                checked ? Qt.Checked : Qt.Unchecked, Qt.CheckStateRole)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: model.display || ""
                        elide: Text.ElideRight
                    }
                    Label {
                        text: model.typeDisplay || ""
                        opacity: 0.6
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: sysPalette.mid
        }

        ScrollView {
            id: panelScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            contentHeight: panelLoader.item ? panelLoader.item.height : 0
            Loader {
                id: panelLoader
                objectName: "panelLoader"
                width: panelScroll.availableWidth
                onLoaded: item.width = Qt.binding(function() { return panelLoader.width })
            }
            Label {
                visible: !panelLoader.item
                width: panelScroll.availableWidth
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                topPadding: 20
                opacity: 0.6
                text: root.hasSelection ? qsTr("Pick a filter above, or add one") : ""
            }
        }
    }

    Popup {
        id: filterMenu
        objectName: "filterMenu"
        x: 6
        y: 40
        width: root.width - 12
        height: Math.min(root.height - 50, 420)
        modal: true
        focus: true
        padding: 6
        onOpened: {
            searchField.text = ""
            searchField.forceActiveFocus()
        }
        onClosed: if (metadatamodel) metadatamodel.search = ""

        ColumnLayout {
            anchors.fill: parent
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: searchField
                    objectName: "filterSearch"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Search")
                    selectByMouse: true
                    onTextChanged: if (metadatamodel) metadatamodel.search = text
                    Keys.onEscapePressed: filterMenu.close()
                }
                ComboBox {
                    id: categoryBox
                    objectName: "filterCategory"
                    model: [qsTr("All"), qsTr("Favorites"), qsTr("Video"), qsTr("Audio")]
                    onActivated: if (metadatamodel) metadatamodel.filter = currentIndex
                }
            }
            ListView {
                id: catalogueList
                objectName: "catalogueList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: metadatamodel
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }
                delegate: ItemDelegate {
                    width: catalogueList.width
                    visible: model.isVisible
                    height: visible ? 26 : 0
                    text: model.name
                    // Closing clears the search, which rebuilds this list: it comes last.
                    onClicked: {
                        attachedfiltersmodel.add(metadatamodel.get(index))
                        filterMenu.close()
                    }
                }
            }
        }
    }
}
