import org.kadrion.qml 1.0
Metadata {
    objectName: "cropSource"
    name: qsTr("Crop: Source")
    mlt_service: "crop"
    isClipOnly: true
    allowMultiple: false
    qml: "ui_source.qml"
}
