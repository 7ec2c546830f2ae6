import QtQuick 2.12

// The text a list shows in its place: an error or "No devices" (error texts come from the
// service).
ServiceText {
    // The list it stands in for; the label is as wide as the list less 10 pixels.
    property Item listItem: parent
    width: listItem ? listItem.width - 10 : implicitWidth
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: 14
    color: "#616264"
}
