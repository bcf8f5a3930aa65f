import org.kadrion.qml 1.0
Metadata {
    objectName: "fadeInVolume"
    name: qsTr("Fade In Audio")
    mlt_service: "volume"
    isAudio: true
    isHidden: true
    allowMultiple: false
    qml: "ui_fadeInVolume.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: false
        simpleProperties: ["level"]
        parameters: [
            Parameter { name: qsTr("Level"); property: "level"; minimum: -60; maximum: 0; isSimple: true }
        ]
    }
}
