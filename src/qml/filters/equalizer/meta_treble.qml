import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Treble")
    mlt_service: "avfilter.treble"
    isAudio: true
    qml: "ui_treble.qml"
}
