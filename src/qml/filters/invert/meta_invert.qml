import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Invert Colors")
    mlt_service: "invert"
    qml: "ui_invert.qml"
}
