import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Grayscale")
    mlt_service: "greyscale"
    gpuAlt: "movit.saturation"
    qml: "ui_grayscale.qml"
}
