import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    defaults: ({"pad": 0})
    TextRow {
        label: qsTr("Text")
        name: "argument"
        defaultValue: "#timecode#"
        toolTip: qsTr("Keywords between # are replaced: #timecode#, #frame#, #resource#, #createdate#")
        placeholderText: qsTr("Text; #timecode#, #frame# and #resource# are filled in")
    }
    TextRow {
        label: qsTr("Font")
        name: "family"
        defaultValue: "Sans"
    }
    SliderRow {
        label: qsTr("Size")
        name: "size"
        from: 6
        to: 500
        defaultValue: 48
        integer: true
        suffix: "px"
    }
    ComboRow {
        label: qsTr("Weight")
        name: "weight"
        defaultValue: "400"
        choices: [{ text: qsTr("Light"), value: "300" }, { text: qsTr("Normal"), value: "400" }, { text: qsTr("Bold"), value: "700" }, { text: qsTr("Black"), value: "900" }]
    }
    ColorRow {
        label: qsTr("Colour")
        name: "fgcolour"
        defaultValue: "#ffffffff"
        showAlpha: true
    }
    ColorRow {
        label: qsTr("Background")
        name: "bgcolour"
        defaultValue: "#00000000"
        showAlpha: true
    }
    ColorRow {
        label: qsTr("Outline")
        name: "olcolour"
        defaultValue: "#ff000000"
        showAlpha: true
    }
    SliderRow {
        label: qsTr("Outline width")
        name: "outline"
        from: 0
        to: 3
        defaultValue: 0
        integer: true
    }
    ComboRow {
        label: qsTr("Horizontal")
        name: "halign"
        defaultValue: "left"
        choices: [{ text: qsTr("Left"), value: "left" }, { text: qsTr("Centre"), value: "centre" }, { text: qsTr("Right"), value: "right" }]
    }
    ComboRow {
        label: qsTr("Vertical")
        name: "valign"
        defaultValue: "top"
        choices: [{ text: qsTr("Top"), value: "top" }, { text: qsTr("Middle"), value: "middle" }, { text: qsTr("Bottom"), value: "bottom" }]
    }
    RectRow {
        label: qsTr("Area")
        name: "geometry"
    }
}
