import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Sepia Tone")
    mlt_service: "sepia"
    qml: "ui_sepia.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Yellow-blue"); property: "u"; minimum: 0.0; maximum: 255.0 },
            Parameter { name: qsTr("Cyan-red"); property: "v"; minimum: 0.0; maximum: 255.0 }
        ]
    }
}
