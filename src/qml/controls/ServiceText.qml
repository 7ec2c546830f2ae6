import QtQuick 2.12

// Every text that comes from the service or the user (names, errors, versions, hosts) is shown
// through this item, as it stands: never as markup, so a name such as "<b>x</b><img src=…>"
// neither styles the row nor loads an image. Only this file sets a textFormat (the test
// command's gates refuse one anywhere else).
Text {
    textFormat: Text.PlainText
}
