import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Compressor")
    mlt_service: "avfilter.acompressor"
    isAudio: true
    qml: "ui_compressor.qml"
}
