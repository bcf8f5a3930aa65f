import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Gain / Volume")
    isFavorite: true
    mlt_service: "volume"
    isAudio: true
    qml: "ui_gain.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Gain"); property: "level"; minimum: -70.0; maximum: 24.0; units: "dB" }
        ]
    }
}
