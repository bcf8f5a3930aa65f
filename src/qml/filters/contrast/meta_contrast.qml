import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Contrast")
    isFavorite: true
    mlt_service: "frei0r.contrast0r"
    qml: "ui_contrast.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Contrast"); property: "0"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
