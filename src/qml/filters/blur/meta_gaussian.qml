import org.kadrion.qml 1.0
Metadata {
    name: qsTr("Blur: Gaussian")
    isFavorite: true
    mlt_service: "avfilter.gblur"
    qml: "ui_gaussian.qml"
}
