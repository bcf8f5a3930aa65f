import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The length of a fade at the start (`fadeIn`) or end of the filter, in frames.
// Changing it places the two keys of `name` that run from `hidden` to `shown`.
RowLayout {
    id: row
    property string label: fadeIn ? qsTr("Fade in") : qsTr("Fade out")
    property bool fadeIn: true
    property string name
    property real hidden: 0
    property real shown: 1
    property int labelWidth: 120

    Layout.fillWidth: true
    spacing: 6

    function length() { return fadeIn ? filter.animateIn : filter.animateOut }
    function apply(frames) {
        if (fadeIn)
            filter.animateIn = frames
        else
            filter.animateOut = frames
        frames = length()
        filter.resetProperty(name)
        if (frames <= 0)
            return
        var last = filter.duration - 1
        if (fadeIn) {
            filter.set(name, hidden, 0)
            filter.set(name, shown, Math.min(frames, last))
        } else {
            filter.set(name, shown, Math.max(0, filter.duration - frames))
            filter.set(name, hidden, last)
        }
    }

    Label {
        text: row.label
        Layout.preferredWidth: row.labelWidth
        horizontalAlignment: Text.AlignRight
    }
    Slider {
        id: slider
        Layout.fillWidth: true
        from: 0
        to: Math.max(1, filter.duration)
        stepSize: 1
        value: row.length()
        onMoved: {
            row.apply(Math.round(value))
            box.value = row.length()
        }
    }
    NumberBox {
        id: box
        realFrom: 0
        realTo: Math.max(1, filter.duration)
        realValue: row.length()
        onRealValueModified: {
            row.apply(value)
            slider.value = row.length()
        }
    }
    Label {
        text: qsTr("frames")
    }
    Component.onCompleted: {
        // A new fade gets a second's length.
        if (filter.isNew && row.length() === 0)
            apply(Math.round(profile.fps))
        slider.value = row.length()
        box.value = row.length()
    }
}
