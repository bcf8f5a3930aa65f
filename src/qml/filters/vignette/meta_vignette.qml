import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Vignette")
    mlt_service: "vignette"
    qml: "ui_vignette.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Radius"); property: "radius"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Feathering"); property: "smooth"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Centre X"); property: "x"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Centre Y"); property: "y"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Transparency"); property: "opacity"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
