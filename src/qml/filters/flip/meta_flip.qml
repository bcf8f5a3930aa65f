import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Flip")
    mlt_service: "avfilter.vflip"
    allowMultiple: false
    qml: "ui_flip.qml"
}
