import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Limiter")
    mlt_service: "avfilter.alimiter"
    isAudio: true
    qml: "ui_limiter.qml"
}
