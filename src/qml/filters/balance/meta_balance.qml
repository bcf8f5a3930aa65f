import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Balance")
    mlt_service: "panner"
    isAudio: true
    qml: "ui_balance.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Balance"); property: "split"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
