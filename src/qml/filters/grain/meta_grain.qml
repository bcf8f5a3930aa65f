import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Grain")
    mlt_service: "grain"
    qml: "ui_grain.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Noise"); property: "noise"; minimum: 0.0; maximum: 200.0; units: "%" },
            Parameter { name: qsTr("Contrast"); property: "contrast"; minimum: 0.0; maximum: 400.0; units: "%" },
            Parameter { name: qsTr("Brightness"); property: "brightness"; minimum: 0.0; maximum: 400.0; units: "%" }
        ]
    }
}
