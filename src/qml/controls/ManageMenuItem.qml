import QtQuick 2.12
import QtQuick.Controls 2.12

// One entry of the remote-access menu; `order` picks the device row's action.
MenuItem {
    id: manageMenuItem
    property string iconName: ""
    property int order: 0

    font.pixelSize: 14
    icon.color: "#337AB7"
    icon.source: iconName
    icon.width: 20
    icon.height: 20
    visible: false
    height: visible ? 44 : 0

    onTriggered: {
        scrollView.forceActiveFocus()
        var row = list.currentItem
        if (row) {
            switch (order) {
            case 0: row.openRDP(); break
            case 1: row.openSystemTerminal(); break
            case 2: row.openTerminal(); break
            case 3: row.openSystemPowershell(); break
            case 4: row.openPowershell(); break
            case 5: row.openTeamViewer(); break
            case 6: row.openSplashtop(); break
            case 7: row.openOxvelConnect(); break
            case 8: row.openInOxvel(); break
            }
        }
        manageActionsFrame.hideMenu()
    }
}
