import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    Label {
        text: qsTr("Turns the picture into its negative. Nothing to set.")
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
