import QtQuick 2.12
import QtQuick.Controls 2.12

// A spin box for real numbers with a fixed count of decimals.
SpinBox {
    id: box
    property int decimals: 0
    property real realFrom: 0
    property real realTo: 100
    property real realStep: 1
    property real realValue: 0
    readonly property real factor: Math.pow(10, decimals)

    signal realValueModified(real value)

    from: Math.round(realFrom * factor)
    to: Math.round(realTo * factor)
    stepSize: Math.max(1, Math.round(realStep * factor))
    editable: true
    implicitWidth: 110

    // Set, not bound: a value typed in and applied must not undo a binding.
    onRealValueChanged: value = Math.round(realValue * factor)
    Component.onCompleted: value = Math.round(realValue * factor)

    // Return applies the typed value as leaving the box does. The box would apply it on
    // the key's release, but the window hands keys to the text field alone.
    function applyText() {
        var typed = valueFromText(contentItem.text, locale)
        if (isNaN(typed))
            return
        typed = Math.max(Math.min(from, to), Math.min(Math.max(from, to), typed))
        if (typed === value)
            return
        value = typed
        valueModified()
    }
    Connections {
        target: box.contentItem
        ignoreUnknownSignals: true
        function onAccepted() { box.applyText() }
    }

    validator: DoubleValidator {
        bottom: Math.min(box.realFrom, box.realTo)
        top: Math.max(box.realFrom, box.realTo)
        decimals: box.decimals
        notation: DoubleValidator.StandardNotation
    }
    textFromValue: function(value, locale) {
        return Number(value / factor).toLocaleString(locale, 'f', decimals)
    }
    valueFromText: function(text, locale) {
        return Math.round(Number.fromLocaleString(locale, text) * factor)
    }
    // What the box shows is what it reports: readers of realValue see a typed value too.
    onValueModified: {
        realValue = value / factor
        realValueModified(realValue)
    }
}
