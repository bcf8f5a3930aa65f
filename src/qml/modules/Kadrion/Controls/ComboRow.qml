import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// A choice among fixed engine values: `choices` is a list of {text, value}.
FilterRow {
    id: row
    property var choices: []

    function read(position) { return filter.get(name, position) }
    function write(value, position) { filter.set(name, String(value), position) }

    onReload: {
        var value = read(-1)
        var index = 0
        for (var i = 0; i < choices.length; ++i) {
            if (String(choices[i].value) === value)
                index = i
        }
        combo.currentIndex = index
    }

    ComboBox {
        id: combo
        Layout.fillWidth: true
        model: row.choices
        textRole: "text"
        onActivated: row.store(row.choices[index].value)
    }
}
