import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Bass")
    mlt_service: "avfilter.bass"
    isAudio: true
    qml: "ui_bass.qml"
}
