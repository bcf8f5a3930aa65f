import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Hue, Saturation and Brightness")
    mlt_service: "avfilter.hue"
    qml: "ui_hue.qml"
}
