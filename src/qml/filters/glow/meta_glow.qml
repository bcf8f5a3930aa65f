import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Glow")
    mlt_service: "frei0r.glow"
    qml: "ui_glow.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Blur"); property: "0"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
