import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Gamma")
    mlt_service: "gamma"
    qml: "ui_gamma.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Gamma"); property: "gamma"; minimum: 0.1; maximum: 5.0 }
        ]
    }
}
