import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Blur: Box")
    mlt_service: "box_blur"
    gpuAlt: "movit.blur"
    qml: "ui_box_blur.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Width"); property: "hradius"; minimum: 0.0; maximum: 100.0; units: "%" },
            Parameter { name: qsTr("Height"); property: "vradius"; minimum: 0.0; maximum: 100.0; units: "%" }
        ]
    }
}
