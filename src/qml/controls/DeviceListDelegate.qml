import QtQuick 2.12
import QtQuick.Controls 2.12

// One device row: status, class icon, name, details, and the remote-access actions.
Rectangle {
    id: deviceRow
    objectName: "deviceRow" + index

    property bool isCurrent: ListView.isCurrentItem
    property bool isSmallMode: dashboard.isSmallMode
    readonly property var remoteApps: ["rdp", "teamviewer", "splashtop", "oxvelconnect"]

    width: ListView.view ? ListView.view.width : 0
    height: 64
    color: isCurrent ? (ListView.view && ListView.view.activeFocus ? "#D6E4F0" : "#F0F1F2") : "white"

    function getNodeId() { return nodeId }
    function isContainManagementAction(action) {
        return managementOptions !== undefined && managementOptions.indexOf(action) !== -1
    }
    function isWindows() { return nodeType.indexOf("Windows") !== -1 }
    function checkIfAvailableForManage() {
        if (!offline)
            return true
        dashboard.showWarning(qsTr("Action unavailable"), qsTr("Device is Offline"))
        return false
    }
    function openRDP() { if (checkIfAvailableForManage()) dashboard.openRemoteDesktop(nodeId) }
    function openSystemTerminal() { if (checkIfAvailableForManage()) rdpWindowObject.openSystemTerminal(nodeId) }
    function openTerminal() { if (checkIfAvailableForManage()) rdpWindowObject.openTerminal(nodeId) }
    function openSystemPowershell() { if (checkIfAvailableForManage()) rdpWindowObject.openSystemPowershell(nodeId) }
    function openPowershell() { if (checkIfAvailableForManage()) rdpWindowObject.openPowershell(nodeId) }
    function openTeamViewer() { if (checkIfAvailableForManage()) rdpWindowObject.openTeamViewer(nodeId) }
    function openSplashtop() { if (checkIfAvailableForManage()) rdpWindowObject.openSplashtop(nodeId) }
    function openOxvelConnect() { if (checkIfAvailableForManage()) rdpWindowObject.openOxvelConnect(nodeId) }
    function openInOxvel() { rdpWindowObject.openInOxvel(nodeId) }
    function openRemoteAppByName(appName) {
        switch (appName) {
        case "rdp": openRDP(); break
        case "teamviewer": openTeamViewer(); break
        case "splashtop": openSplashtop(); break
        case "oxvelconnect": openOxvelConnect(); break
        }
    }
    function offeredRemoteApps() {
        var apps = []
        for (var i = 0; i < remoteApps.length; ++i) {
            if (isContainManagementAction(remoteApps[i]))
                apps.push(remoteApps[i])
        }
        return apps
    }
    function openDefaultRemoteApp() {
        var apps = offeredRemoteApps()
        if (apps.length === 0)
            return
        if (isContainManagementAction(userSettings.defaultRemoteApp))
            openRemoteAppByName(userSettings.defaultRemoteApp)
        else if (apps.length === 1)
            openRemoteAppByName(apps[0])
        else
            appMenu.popup()
    }

    Rectangle {
        id: statusBar
        width: 8
        height: parent.height
        color: offline ? "#E1E2E4" : "#26A644"
    }

    Column {
        anchors.left: statusBar.right
        anchors.leftMargin: 10
        anchors.right: actions.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Row {
            spacing: 6
            width: parent.width
            Image {
                source: deviceIcon
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            ServiceText {
                objectName: "deviceName"
                text: displayName
                font.bold: true
                font.pixelSize: 14
                color: "#616264"
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width - 40)
            }
            Image {
                id: infoIcon
                objectName: "infoIcon"
                visible: info !== ""
                source: "qrc:/images/info_icon.png"
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                MouseArea {
                    id: infoHover
                    anchors.fill: parent
                    hoverEnabled: true
                }
                ToolTip {
                    id: infoToolTip
                    visible: infoHover.containsMouse
                    x: infoIcon.width + 4
                    contentItem: ServiceText {
                        text: info
                        color: "white"
                        font.bold: true
                    }
                    background: Rectangle {
                        color: "#30404f"
                        radius: 5
                    }
                }
            }
        }
        ServiceText {
            objectName: "deviceType"
            text: nodeType
            font.pixelSize: 12
            color: "#616264"
        }
        ServiceText {
            objectName: "deviceLastUser"
            visible: lastUserName !== ""
            text: lastUserName
            font.pixelSize: 12
            color: "#616264"
            elide: Text.ElideRight
            width: parent.width
        }
    }

    MouseArea {
        id: rowArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onContainsMouseChanged: {
            if (!deviceRow.isCurrent)
                manageActionsFrame.hideMenu()
            if (containsMouse) {
                deviceRow.ListView.view.currentIndex = index
                dashboard.setSelectedDeviceIndex(index)
                if (deviceRow.isSmallMode) {
                    dashboard.setSelectedDeviceId(nodeId)
                    dashboard.requestDeviceManagementOptions()
                }
            }
        }
        onClicked: deviceRow.ListView.view.forceActiveFocus()
        onDoubleClicked: deviceRow.openDefaultRemoteApp()
    }

    // Extended mode: the manage icon opens the remote-access menu.
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        visible: deviceRow.isCurrent

        Image {
            id: manageIcon
            objectName: "manageIcon"
            visible: !deviceRow.isSmallMode
            source: "qrc:/images/device_manage_icon.png"
            width: 16
            height: 16
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onEntered: {
                    if (manageActionsMenu.visible)
                        return
                    appMenu.close()
                    manageActionsMenu.rowIndex = index
                    manageActionsFrame.showMenu(true)
                    var iconPoint = manageIcon.mapToItem(list, manageIcon.width, 0)
                    var pointer = mapToItem(list, mouseX, mouseY)
                    manageActionsFrame.x = list.x + iconPoint.x - manageActionsFrame.width
                    manageActionsFrame.y = list.y + pointer.y + 5
                }
            }
        }

        Repeater {
            model: deviceRow.isSmallMode ? smallModeActions : []
            delegate: Image {
                objectName: "action_" + modelData.name
                visible: modelData.shown
                source: actionArea.pressed ? modelData.icon.replace(".png", "_clicked.png") : modelData.icon
                width: 20
                height: 20
                MouseArea {
                    id: actionArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: deviceRow[modelData.call]()
                }
                ToolTip.visible: actionArea.containsMouse
                ToolTip.text: modelData.tip
            }
        }
    }

    readonly property var smallModeActions: [
        { name: "rdp", icon: "qrc:/images/rdp_icon.png", shown: isContainManagementAction("rdp"),
          tip: qsTr("Remote Desktop"), call: "openRDP" },
        { name: "oxvelconnect", icon: "qrc:/images/oxvel_remote_icon.png",
          shown: isContainManagementAction("oxvelconnect"), tip: qsTr("Oxvel Remote"), call: "openOxvelConnect" },
        { name: "system_terminal", icon: "qrc:/images/terminal_icon.png",
          shown: isContainManagementAction("system_terminal"),
          tip: isWindows() ? qsTr("CLI (as System)") : qsTr("Terminal as Root"), call: "openSystemTerminal" },
        { name: "terminal", icon: "qrc:/images/terminal_icon.png", shown: isContainManagementAction("terminal"),
          tip: isWindows() ? qsTr("CLI (as User)") : qsTr("Terminal"), call: "openTerminal" },
        { name: "system_powershell", icon: "qrc:/images/terminal_icon.png",
          shown: isWindows() && isContainManagementAction("system_terminal"), tip: qsTr("PowerShell (as System)"),
          call: "openSystemPowershell" },
        { name: "powershell", icon: "qrc:/images/terminal_icon.png",
          shown: isWindows() && isContainManagementAction("terminal"), tip: qsTr("PowerShell (as User)"),
          call: "openPowershell" },
        { name: "teamviewer", icon: "qrc:/images/teamviewer_icon.png", shown: isContainManagementAction("teamviewer"),
          tip: qsTr("TeamViewer"), call: "openTeamViewer" },
        { name: "splashtop", icon: "qrc:/images/splashtop_icon.png", shown: isContainManagementAction("splashtop"),
          tip: qsTr("Splashtop"), call: "openSplashtop" },
        { name: "open_in_oxvel", icon: "qrc:/images/external_link_icon.png", shown: !dashboard.isEndUser,
          tip: qsTr("Open in Oxvel"), call: "openInOxvel" }
    ]

    // The choice a double click offers when the device has several remote apps.
    Menu {
        id: appMenu
        objectName: "appMenu"
        MenuItem {
            text: qsTr("Please select an application:")
            enabled: false
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Remote Desktop")
            icon.source: "qrc:/images/rdp_icon.png"
            height: deviceRow.isContainManagementAction("rdp") ? 40 : 0
            visible: height > 0
            onTriggered: deviceRow.openRDP()
        }
        MenuItem {
            text: qsTr("TeamViewer")
            icon.source: "qrc:/images/teamviewer_icon.png"
            height: deviceRow.isContainManagementAction("teamviewer") ? 40 : 0
            visible: height > 0
            onTriggered: deviceRow.openTeamViewer()
        }
        MenuItem {
            text: qsTr("SplashTop")
            icon.source: "qrc:/images/splashtop_icon.png"
            height: deviceRow.isContainManagementAction("splashtop") ? 40 : 0
            visible: height > 0
            onTriggered: deviceRow.openSplashtop()
        }
        MenuItem {
            text: qsTr("Oxvel Remote")
            icon.source: "qrc:/images/oxvel_remote_icon.png"
            height: deviceRow.isContainManagementAction("oxvelconnect") ? 40 : 0
            visible: height > 0
            onTriggered: deviceRow.openOxvelConnect()
        }
    }
}
