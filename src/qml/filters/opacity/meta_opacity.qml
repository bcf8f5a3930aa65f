import org.kadrion.qml 1.0
Metadata {
    objectName: "brightnessOpacity"
    name: qsTr("Opacity")
    mlt_service: "brightness"
    gpuAlt: "movit.opacity"
    qml: "ui_opacity.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Opacity"); property: "alpha"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
