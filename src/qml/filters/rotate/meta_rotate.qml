import org.kadrion.qml 1.0
Metadata {
    objectName: "affineRotate"
    name: qsTr("Rotate")
    mlt_service: "affine"
    qml: "ui_rotate.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Angle"); property: "transition.fix_rotate_x"; minimum: -360.0; maximum: 360.0; units: "\u00b0" },
            Parameter { name: qsTr("Tilt"); property: "transition.fix_rotate_y"; minimum: -360.0; maximum: 360.0; units: "\u00b0" },
            Parameter { name: qsTr("Spin"); property: "transition.fix_rotate_z"; minimum: -360.0; maximum: 360.0; units: "\u00b0" }
        ]
    }
}
