import QtQuick 2.12
import QtQuick.Controls 2.12

// Two tabs the main window creates but never shows; nothing reads their selection.
TabBar {
    id: topMenu
    objectName: "topMenu"
    visible: false

    TabButton {
        text: qsTr("Managed")
    }
    TabButton {
        text: qsTr("Remote Support")
    }
}
