import org.kadrion.qml 1.0
Metadata {
    objectName: "cropSource"
    name: qsTr("Crop: Source")
    isFavorite: true
    mlt_service: "crop"
    isClipOnly: true
    allowMultiple: false
    qml: "ui_source.qml"
}
