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
        // Hidden first, so that a tip still waiting on one of its controls is called off:
        // it would open with the control already out of the window.
        if (panelLoader.item)
            panelLoader.item.visible = false
        panelLoader.source = ""
        if (index >= 0 && metadata)
            panelLoader.source = metadata.qmlFilePath
    }
    signal filterMenuClosed()

    // True when the menu opened.
    function openFilterMenu() {
        if (hasSelection)
            filterMenu.open()
        return hasSelection
    }

    SystemPalette { id: sysPalette; colorGroup: SystemPalette.Active }
    SystemPalette { id: disabledPalette; colorGroup: SystemPalette.Disabled }

    // Drawn from the window's palette: a disabled button reads dimmer than an enabled one
    // in every theme.
    component PageButton: ToolButton {
        id: button
        ToolTip.visible: hovered
        contentItem: Text {
            text: button.text
            font: button.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.enabled ? sysPalette.buttonText : disabledPalette.buttonText
        }
        background: Rectangle {
            implicitWidth: 20
            implicitHeight: 24
            radius: 2
            color: button.down ? sysPalette.mid : sysPalette.button
            opacity: button.enabled ? 1 : 0.4
            border.color: button.hovered && button.enabled ? sysPalette.highlight : sysPalette.mid
        }
    }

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
            color: sysPalette.windowText
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 2
            PageButton {
                objectName: "addFilterButton"
                text: qsTr("Add")
                enabled: root.hasSelection
                ToolTip.text: qsTr("Add a filter (F)")
                onClicked: filterMenu.open()
            }
            PageButton {
                objectName: "removeFilterButton"
                text: qsTr("Remove")
                enabled: root.hasSelection && root.currentIndex >= 0
                ToolTip.text: qsTr("Remove the selected filter")
                onClicked: attachedfiltersmodel.remove(root.currentIndex)
            }
            PageButton {
                objectName: "deselectFilterButton"
                text: qsTr("Deselect")
                enabled: root.currentIndex >= 0
                ToolTip.text: qsTr("Close the panel of the selected filter")
                onClicked: root.currentFilterRequested(-2)
            }
            PageButton {
                objectName: "copyFiltersButton"
                text: qsTr("Copy")
                enabled: root.hasSelection && attachedList.count > 0
                ToolTip.text: qsTr("Copy the filters of this clip")
                onClicked: application.copyFilters()
            }
            PageButton {
                objectName: "pasteFiltersButton"
                text: qsTr("Paste")
                enabled: root.hasSelection && application.hasFiltersOnClipboard
                ToolTip.text: qsTr("Add the copied filters to this clip")
                onClicked: application.pasteFilters()
            }
            Item { Layout.fillWidth: true }
            PageButton {
                objectName: "keyframesButton"
                text: qsTr("Keyframes")
                enabled: root.currentIndex >= 0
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
                // The filter the panel shows: the list's own current row shifts as rows come in.
                highlighted: index === root.currentIndex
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
                        color: highlighted ? sysPalette.highlightedText : sysPalette.windowText
                    }
                    // Dimmer than the name, yet still readable; on the highlight at full strength.
                    Label {
                        text: model.typeDisplay || ""
                        opacity: highlighted ? 1 : 0.75
                        color: highlighted ? sysPalette.highlightedText : sysPalette.windowText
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
                opacity: 0.75
                color: sysPalette.windowText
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
            categoryBox.currentIndex = metadatamodel ? metadatamodel.filter : 0
            searchField.forceActiveFocus()
        }
        onClosed: {
            root.filterMenuClosed()
            if (metadatamodel)
                metadatamodel.search = ""
        }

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
                    // In the catalogue's order of modes, so a row is its mode.
                    model: [qsTr("All"), qsTr("Favorites"), qsTr("Video"), qsTr("Audio"), qsTr("Links")]
                    currentIndex: metadatamodel ? metadatamodel.filter : 0
                    onActivated: if (metadatamodel) metadatamodel.filter = index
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
                    id: entry
                    width: catalogueList.width
                    visible: model.isVisible
                    height: visible ? 26 : 0
                    text: model.name
                    rightPadding: favoriteButton.width + 4
                    // Closing clears the search, which rebuilds this list: it comes last.
                    onClicked: {
                        attachedfiltersmodel.add(metadatamodel.get(index))
                        filterMenu.close()
                    }
                    ToolButton {
                        id: favoriteButton
                        objectName: "favoriteButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: entry.height
                        width: height
                        padding: 0
                        // Typing goes on into the search field.
                        focusPolicy: Qt.NoFocus
                        text: model.favorite ? "\u2605" : "\u2606"
                        ToolTip.visible: hovered
                        ToolTip.text: model.favorite ? qsTr("Remove from the favourites") : qsTr("Add to the favourites")
                        onClicked: model.favorite = !model.favorite
                    }
                }
            }
        }
    }
}
