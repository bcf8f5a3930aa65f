import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Normalize: One Pass")
    isFavorite: true
    mlt_service: "dynamic_loudness"
    isAudio: true
    qml: "ui_one_pass.qml"
}
