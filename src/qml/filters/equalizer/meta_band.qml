import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Equalizer: Band")
    isFavorite: true
    mlt_service: "avfilter.equalizer"
    isAudio: true
    qml: "ui_band.qml"
}
