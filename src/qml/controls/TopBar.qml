import QtQuick 2.12
import QtQuick.Controls 2.12

// The bar across the top of the main window.
Rectangle {
    id: topBar
    height: 44
    color: "#30404f"

    // The right end of the bar, where the settings menu stands.
    property alias trailing: trailingRow

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Oxvel Desktop")
        color: "white"
        font.pixelSize: 16
        font.bold: true
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
