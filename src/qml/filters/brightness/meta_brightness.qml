import org.kadrion.qml 1.0
Metadata {
    objectName: "brightness"
    name: qsTr("Brightness")
    isFavorite: true
    mlt_service: "brightness"
    qml: "ui_brightness.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Level"); property: "level"; minimum: 0.0; maximum: 2.0 }
        ]
    }
}
