import org.kadrion.qml 1.0
Metadata {
    objectName: "fadeOutBrightness"
    name: qsTr("Fade Out Video")
    mlt_service: "brightness"
    isHidden: true
    allowMultiple: false
    gpuAlt: "movit.opacity"
    qml: "ui_fadeOutBrightness.qml"
    keyframes {
        allowAnimateIn: false
        allowAnimateOut: true
        simpleProperties: ["level"]
        parameters: [
            Parameter { name: qsTr("Level"); property: "level"; minimum: 0; maximum: 1; isSimple: true }
        ]
    }
}
