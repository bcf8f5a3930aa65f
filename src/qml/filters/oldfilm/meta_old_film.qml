import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Old Film")
    mlt_service: "oldfilm"
    qml: "ui_old_film.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Shake"); property: "delta"; minimum: 0.0; maximum: 400.0; units: "px" },
            Parameter { name: qsTr("Shaken frames"); property: "every"; minimum: 0.0; maximum: 100.0; units: "%" },
            Parameter { name: qsTr("Brighter by"); property: "brightnessdelta_up"; minimum: 0.0; maximum: 100.0 },
            Parameter { name: qsTr("Darker by"); property: "brightnessdelta_down"; minimum: 0.0; maximum: 100.0 },
            Parameter { name: qsTr("Flickering frames"); property: "brightnessdelta_every"; minimum: 0.0; maximum: 100.0; units: "%" }
        ]
    }
}
