import org.kadrion.qml 1.0
Metadata {
    objectName: "fadeOutMovit"
    name: qsTr("Fade Out Video")
    mlt_service: "movit.opacity"
    isHidden: true
    allowMultiple: false
    needsGPU: true
    qml: "ui_fadeOutMovit.qml"
    keyframes {
        allowAnimateIn: false
        allowAnimateOut: true
        simpleProperties: ["opacity"]
        parameters: [
            Parameter { name: qsTr("Level"); property: "opacity"; minimum: 0; maximum: 1; isSimple: true }
        ]
    }
}
