import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Stabilize")
    mlt_service: "vidstab"
    isClipOnly: true
    allowMultiple: false
    isGpuCompatible: false
    qml: "ui_vidstab.qml"
    keyframes {
        allowTrim: false
        enabled: false
    }
}
