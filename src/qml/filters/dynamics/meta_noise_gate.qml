import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Noise Gate")
    mlt_service: "avfilter.agate"
    isAudio: true
    qml: "ui_noise_gate.qml"
}
