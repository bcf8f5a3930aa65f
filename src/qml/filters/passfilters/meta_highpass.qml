import org.kadrion.qml 1.0
Metadata {
    name: qsTr("High Pass")
    mlt_service: "avfilter.highpass"
    isAudio: true
    qml: "ui_highpass.qml"
}
