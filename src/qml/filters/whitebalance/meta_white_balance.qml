import org.kadrion.qml 1.0
Metadata {
    name: qsTr("White Balance")
    mlt_service: "frei0r.colgate"
    qml: "ui_white_balance.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Neutral colour"); property: "0" },
            Parameter { name: qsTr("Colour temperature"); property: "1"; minimum: 0.13333333333333333; maximum: 1.0 }
        ]
    }
}
