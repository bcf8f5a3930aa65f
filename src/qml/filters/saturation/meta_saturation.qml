import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Saturation")
    isFavorite: true
    mlt_service: "frei0r.saturat0r"
    qml: "ui_saturation.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Saturation"); property: "0"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
