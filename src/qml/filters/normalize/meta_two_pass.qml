import org.kadrion.qml 1.0
Metadata {
    objectName: "loudness"
    name: qsTr("Normalize: Two Pass")
    mlt_service: "loudness"
    isAudio: true
    allowMultiple: false
    isClipOnly: false
    qml: "ui_two_pass.qml"
}
