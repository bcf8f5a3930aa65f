import org.kadrion.qml 1.0
// A colour look-up table from a file.
Metadata {
    name: qsTr("LUT (3D)")
    mlt_service: "avfilter.lut3d"
    minimumVersion: "6.0"
    allowMultiple: false
    qml: "ui_lut3d.qml"
}
