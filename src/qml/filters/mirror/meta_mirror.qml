import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Mirror")
    mlt_service: "avfilter.hflip"
    allowMultiple: false
    qml: "ui_mirror.qml"
}
