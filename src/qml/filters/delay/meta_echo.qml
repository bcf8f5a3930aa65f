import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Echo")
    mlt_service: "avfilter.aecho"
    isAudio: true
    qml: "ui_echo.qml"
}
