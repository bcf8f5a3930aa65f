import org.kadrion.qml 1.0
Metadata {
    objectName: "fadeOutVolume"
    name: qsTr("Fade Out Audio")
    mlt_service: "volume"
    isAudio: true
    isHidden: true
    allowMultiple: false
    qml: "ui_fadeOutVolume.qml"
    keyframes {
        allowAnimateIn: false
        allowAnimateOut: true
        simpleProperties: ["level"]
        parameters: [
            Parameter { name: qsTr("Level"); property: "level"; minimum: -60; maximum: 0; isSimple: true }
        ]
    }
}
