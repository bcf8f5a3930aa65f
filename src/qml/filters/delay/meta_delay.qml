import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Delay")
    mlt_service: "avfilter.adelay"
    isAudio: true
    qml: "ui_delay.qml"
}
