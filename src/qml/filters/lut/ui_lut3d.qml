import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    FileRow {
        label: qsTr("Look-up table")
        name: "av.file"
        nameFilters: [qsTr("3D LUT files (*.cube *.3dl *.dat *.m3d *.csp)"), qsTr("All files (*)")]
    }
    ComboRow {
        label: qsTr("Interpolation")
        name: "av.interp"
        defaultValue: "tetrahedral"
        choices: [{ text: qsTr("Tetrahedral"), value: "tetrahedral" }, { text: qsTr("Trilinear"), value: "trilinear" }, { text: qsTr("Nearest"), value: "nearest" }]
    }
}
