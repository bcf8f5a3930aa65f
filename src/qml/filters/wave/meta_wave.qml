import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Wave")
    mlt_service: "wave"
    qml: "ui_wave.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Amplitude"); property: "wave"; minimum: 1.0; maximum: 500.0 },
            Parameter { name: qsTr("Speed"); property: "speed"; minimum: 0.0; maximum: 1000.0 }
        ]
    }
}
