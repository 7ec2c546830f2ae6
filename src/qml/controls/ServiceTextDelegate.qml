import QtQuick 2.12
import QtQuick.Controls 2.12

// A combo box's popup row for a list of service text: the style's own row shows its text as
// rich text. Looks like the style's row (padding, highlight, the current row in demi-bold).
ItemDelegate {
    id: row
    // The combo box it belongs to.
    property ComboBox comboBox: null

    width: ListView.view ? ListView.view.width : implicitWidth
    text: comboBox && comboBox.textRole ? model[comboBox.textRole] : modelData
    font.weight: comboBox && comboBox.currentIndex === index ? Font.DemiBold : Font.Normal
    highlighted: comboBox && comboBox.highlightedIndex === index
    hoverEnabled: comboBox ? comboBox.hoverEnabled : true

    contentItem: ServiceText {
        text: row.text
        font: row.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: row.highlighted ? row.palette.highlightedText : row.palette.text
    }
}
