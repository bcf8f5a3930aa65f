import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Posterize")
    mlt_service: "frei0r.posterize"
    qml: "ui_posterize.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Levels"); property: "0"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
