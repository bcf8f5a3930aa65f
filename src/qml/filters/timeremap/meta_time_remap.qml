import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Time Remap")
    mlt_service: "timeremap"
    type: Metadata.Link
    isClipOnly: true
    allowMultiple: false
    qml: "ui_time_remap.qml"
    keyframes {
        allowAnimateIn: false
        allowAnimateOut: false
        parameters: [
            Parameter { name: qsTr("Time"); property: "map"; units: "s"; rangeType: Parameter.ClipLength }
        ]
    }
}
