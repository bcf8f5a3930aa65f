import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Downmix to Mono")
    mlt_service: "mono"
    isAudio: true
    qml: "ui_mono.qml"
}
