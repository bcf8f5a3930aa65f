import org.kadrion.qml 1.0
Metadata {
    objectName: "fadeInBrightness"
    name: qsTr("Fade In Video")
    mlt_service: "brightness"
    isHidden: true
    allowMultiple: false
    gpuAlt: "movit.opacity"
    qml: "ui_fadeInBrightness.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: false
        simpleProperties: ["level"]
        parameters: [
            Parameter { name: qsTr("Level"); property: "level"; minimum: 0; maximum: 1; isSimple: true }
        ]
    }
}
