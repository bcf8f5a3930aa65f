import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Kadrion.Controls 1.0

FilterPanel {
    FadeRow {
        fadeIn: true
        name: "level"
        hidden: 0
        shown: 1
    }
}
