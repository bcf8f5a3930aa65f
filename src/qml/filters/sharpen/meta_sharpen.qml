import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Sharpen")
    mlt_service: "frei0r.sharpness"
    qml: "ui_sharpen.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Amount"); property: "0"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Size"); property: "1"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
