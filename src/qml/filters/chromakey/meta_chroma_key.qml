import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Chroma Key: Simple")
    mlt_service: "chroma"
    qml: "ui_chroma_key.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Key colour"); property: "key" },
            Parameter { name: qsTr("Distance"); property: "variance"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
