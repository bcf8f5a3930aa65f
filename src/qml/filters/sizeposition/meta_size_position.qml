import org.kadrion.qml 1.0
// Scales, moves and turns the picture inside the frame.
Metadata {
    objectName: "affineSizePosition"
    name: qsTr("Size and Position")
    isFavorite: true
    mlt_service: "affine"
    allowMultiple: false
    isClipOnly: false
    qml: "ui_size_position.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Position and size"); property: "transition.rect"; isRectangle: true },
            Parameter { name: qsTr("Rotation"); property: "transition.fix_rotate_x"; minimum: -360.0; maximum: 360.0; units: "\u00b0" }
        ]
    }
}
