import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Low Pass")
    mlt_service: "avfilter.lowpass"
    isAudio: true
    qml: "ui_lowpass.qml"
}
