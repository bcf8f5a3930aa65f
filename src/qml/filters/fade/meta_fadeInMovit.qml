import org.kadrion.qml 1.0
Metadata {
    objectName: "fadeInMovit"
    name: qsTr("Fade In Video")
    mlt_service: "movit.opacity"
    isHidden: true
    allowMultiple: false
    needsGPU: true
    qml: "ui_fadeInMovit.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: false
        simpleProperties: ["opacity"]
        parameters: [
            Parameter { name: qsTr("Level"); property: "opacity"; minimum: 0; maximum: 1; isSimple: true }
        ]
    }
}
