import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    Label {
        text: qsTr("Mixes all channels into one and plays it on every channel. Nothing to set.")
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
