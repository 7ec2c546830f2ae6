import QtQuick 2.12
import QtQuick.Window 2.12

Window {
    id: mainWindow
    objectName: "mainWindow"
    visible: true
    width: 640
    height: 480
    title: "Oxvel Desktop"
}
