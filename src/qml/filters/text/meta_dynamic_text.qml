import org.kadrion.qml 1.0
Metadata {
    objectName: "dynamictext"
    name: qsTr("Text: Simple")
    isFavorite: true
    mlt_service: "dynamictext"
    qml: "ui_dynamic_text.qml"
}
