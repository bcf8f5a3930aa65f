import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Pixelate")
    mlt_service: "frei0r.pixeliz0r"
    qml: "ui_pixelate.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Block width"); property: "0"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Block height"); property: "1"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
