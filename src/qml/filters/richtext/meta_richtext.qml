import org.kadrion.qml 1.0
// Formatted text over the picture: the engine draws the panel's HTML into the area.
Metadata {
    objectName: "richText"
    name: qsTr("Text: Rich")
    mlt_service: "qtext"
    qml: "ui_richtext.qml"
}
