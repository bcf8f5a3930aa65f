import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Color Grading")
    isFavorite: true
    mlt_service: "lift_gamma_gain"
    qml: "ui_color_grading.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Shadows red"); property: "lift_r"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Shadows green"); property: "lift_g"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Shadows blue"); property: "lift_b"; minimum: 0.0; maximum: 1.0 },
            Parameter { name: qsTr("Midtones red"); property: "gamma_r"; minimum: 0.0; maximum: 5.0 },
            Parameter { name: qsTr("Midtones green"); property: "gamma_g"; minimum: 0.0; maximum: 5.0 },
            Parameter { name: qsTr("Midtones blue"); property: "gamma_b"; minimum: 0.0; maximum: 5.0 },
            Parameter { name: qsTr("Highlights red"); property: "gain_r"; minimum: 0.0; maximum: 5.0 },
            Parameter { name: qsTr("Highlights green"); property: "gain_g"; minimum: 0.0; maximum: 5.0 },
            Parameter { name: qsTr("Highlights blue"); property: "gain_b"; minimum: 0.0; maximum: 5.0 }
        ]
    }
}
