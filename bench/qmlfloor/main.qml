// The same QML modules the application's windows import, in one bare window.
import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

Window {
    visible: true
    width: 640
    height: 480
    title: "QML floor"

    ColumnLayout {
        anchors.fill: parent
        Label {
            text: "QML floor"
        }
    }
}
