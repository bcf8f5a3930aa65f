import org.kadrion.qml 1.0
Metadata {
    objectName: "cropRectangle"
    name: qsTr("Crop: Rectangle")
    mlt_service: "qtcrop"
    qml: "ui_rectangle.qml"
    keyframes {
        allowAnimateIn: true
        allowAnimateOut: true
        parameters: [
            Parameter { name: qsTr("Keep"); property: "rect"; isRectangle: true },
            Parameter { name: qsTr("Corner radius"); property: "radius"; minimum: 0.0; maximum: 1.0 }
        ]
    }
}
