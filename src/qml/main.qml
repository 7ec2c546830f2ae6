import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import com.oxvelworks.oxveldesktop 1.0
import "controls"

ApplicationWindow {
    id: applicationWindow
    objectName: "applicationWindow"
    visible: false
    minimumWidth: 300
    minimumHeight: 300
    width: dashboard.windowWidth
    height: dashboard.windowHeight
    title: qsTr("Oxvel Desktop")

    property bool isAboutPresented: false
    property var updateWindow
    property var loginWindow

    onWidthChanged: dashboard.windowWidth = width
    onHeightChanged: dashboard.windowHeight = height

    // The other top-level windows; each exists only once its document is in the resources.
    function createWindow(url, parentWindow) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.error("Unable to create", url, component.errorString())
            return null
        }
        return component.createObject(parentWindow)
    }

    Component.onCompleted: loginWindow = createWindow("qrc:/LoginWindow.qml", null)

    function showLoginWindow() {
        if (!loginWindow)
            return
        loginWindow.show()
        loginWindow.raise()
        loginWindow.requestActivate()
    }

    function showMainWindow() {
        if (loginWindow)
            loginWindow.hide()
        applicationWindow.show()
        applicationWindow.raise()
        applicationWindow.requestActivate()
    }

    Connections {
        target: dashboard
        function onCloseAll() {
            applicationWindow.hide()
            if (loginWindow)
                loginWindow.hide()
        }
        function onShowLogin() {
            console.log("onShowLogin")
            applicationWindow.hide()
            showLoginWindow()
        }
        function onShowMainWindow() {
            console.log("onShowMainWindow")
            showMainWindow()
        }
        function onShowAbout() {
            console.log("onShowAbout")
            if (isAboutPresented)
                return
            var parentWindow = loginWindow && loginWindow.visible ? loginWindow : applicationWindow
            var popup = createWindow("qrc:/AboutPopup.qml", parentWindow.contentItem)
            if (!popup)
                return
            popup.open()
            isAboutPresented = true
            if (!parentWindow.visible) {
                parentWindow.show()
                parentWindow.raise()
            }
        }
        function onAboutClosed() { isAboutPresented = false }
        function onShowRDP(nodeId) {
            console.log("onShowRDP")
            var window = createWindow("qrc:/RDPWindow.qml", applicationWindow)
            if (window)
                window.show()
            if (typeof rdpWindowObject === "undefined")
                return
            // The dialog is for the device whose action was chosen.
            if (dashboard.isEndUser)
                rdpWindowObject.setNodeId(nodeId)
            else
                rdpWindowObject.requestCredentials(nodeId)
        }
        function onForceCheckUpdatesSpinnerClose() {
            if (updateWindow)
                updateWindow.close()
        }
        function onShowCheckUpdatesSpinner() {
            console.log("onShowCheckUpdatesSpinner")
            if (updateWindow && updateWindow.visible) {
                updateWindow.raise()
                return
            }
            if (!updateWindow)
                updateWindow = createWindow("qrc:/DownloadUpdateWindow.qml", applicationWindow)
            if (!updateWindow)
                return
            updateWindow.spinnerMessage = qsTr("Checking for Updates")
            updateWindow.stateId = 0
            updateWindow.percentValue = 0
            updateWindow.show()
            updateWindow.x = applicationWindow.x + (applicationWindow.width - updateWindow.width) / 2
            updateWindow.y = applicationWindow.y + (applicationWindow.height - updateWindow.height) / 2
        }
        function onCheckUpdatesCompleted(hasUpdates) {
            if (!updateWindow)
                return
            if (hasUpdates) {
                updateWindow.newVersionAvailableMessage = qsTr("New version %1 is available").arg(dashboard.newAppVersion)
                updateWindow.stateId = 2
            } else {
                updateWindow.upToDateMessage = qsTr("Oxvel Desktop is up to date")
                updateWindow.stateId = 1
            }
        }
        function onDownloadingNewAppVersion() {
            if (!updateWindow)
                return
            updateWindow.spinnerMessage = qsTr("Downloading new version...")
            updateWindow.stateId = 3
        }
        function onDownloadingNewAppVersionCompleted() {
            if (!updateWindow)
                return
            updateWindow.upToDateMessage = qsTr("New version was successfully downloaded")
            updateWindow.stateId = 1
        }
        function onDownloadProgress(percent) {
            if (updateWindow)
                updateWindow.percentValue = percent
        }
        function onManagementActionsUpdated() {
            console.log("onManagementActionsUpdated", manageActionsFrame.visible)
            if (!dashboard.isSmallMode && manageActionsFrame.visible)
                manageActionsFrame.showMenu(false)
        }
        function onSearchStringChanged() { searchField.text = dashboard.searchString }
    }

    Connections {
        target: loginObject
        function onSignInCompleted() { showMainWindow() }
    }

    Connections {
        target: organizationList
        function onDataLoaded() {
            orgList.model = null
            orgList.model = orgModel
            orgList.currentIndex = dashboard.selectedOrgIndex
        }
    }

    OrganizationListModel {
        id: orgModel
        list: organizationList
    }

    TopBar {
        id: topBar
        objectName: "topBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Item {
        id: content
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6

        // ---- organizations ----------------------------------------------------------------
        ScrollView {
            id: orgScrollView
            objectName: "orgScrollView"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            width: dashboard.isSmallMode ? 0 : applicationWindow.width * 0.45
            visible: !dashboard.isSmallMode
            clip: true

            ListView {
                id: orgList
                objectName: "orgList"
                model: orgModel
                focus: true
                currentIndex: dashboard.selectedOrgIndex
                delegate: OrganizationListDelegate {}
                KeyNavigation.tab: searchField
                onCurrentItemChanged: console.log("Organization onCurrentItemChanged = " + currentIndex)

                function selectOrganization(row) {
                    currentIndex = row
                    dashboard.selectedOrgIndex = row
                    dashboard.selectedOrgId = currentItem ? currentItem.extData.id : 0
                    dashboard.requestDevicesByOrg()
                }
                Keys.onDownPressed: selectOrganization(dashboard.selectedOrgIndex + 1 >= count ? 0 : dashboard.selectedOrgIndex + 1)
                Keys.onUpPressed: selectOrganization(dashboard.selectedOrgIndex - 1 < 0 ? count - 1 : dashboard.selectedOrgIndex - 1)
            }
        }

        BusyIndicator {
            id: orgBusyIndicator
            objectName: "orgBusyIndicator"
            width: 50
            height: 50
            anchors.centerIn: orgScrollView
            running: organizationList.isLoading
            visible: running
        }

        ErrorLabel {
            id: orgErrorLabel
            objectName: "orgErrorLabel"
            listItem: orgScrollView
            anchors.centerIn: orgScrollView
            text: organizationList.errorMessage
            visible: text !== "" && !dashboard.isSmallMode
        }

        // ---- search and devices -----------------------------------------------------------
        Item {
            id: devicesArea
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: orgScrollView.right
            anchors.leftMargin: dashboard.isSmallMode ? 0 : 6
            anchors.right: parent.right

            TextField {
                id: searchField
                objectName: "searchField"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: 36
                font.pixelSize: 14
                placeholderText: qsTr("Search")
                text: dashboard.searchString
                selectByMouse: true
                persistentSelection: true
                rightPadding: text !== "" ? searchExtras.width + 12 : 6
                KeyNavigation.tab: scrollView
                onTextChanged: {
                    if (text !== dashboard.searchString)
                        dashboard.makeSearch(text)
                    list.currentIndex = -1
                }

                Row {
                    id: searchExtras
                    visible: searchField.text !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text {
                        objectName: "searchResultCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: dashboard.searchResultCount
                        color: "#616264"
                        font.pixelSize: 12
                    }
                    Image {
                        objectName: "clearSearch"
                        source: "qrc:/images/clear_text.png"
                        width: searchField.height / 2
                        height: searchField.height / 2
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                searchField.text = ""
                                searchField.forceActiveFocus()
                            }
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: editMenu.popup()
                }
                Menu {
                    id: editMenu
                    MenuItem {
                        text: qsTr("Copy")
                        enabled: searchField.selectedText !== ""
                        onTriggered: searchField.copy()
                    }
                    MenuItem {
                        text: qsTr("Cut")
                        enabled: searchField.selectedText !== ""
                        onTriggered: searchField.cut()
                    }
                    MenuItem {
                        text: qsTr("Paste")
                        enabled: searchField.canPaste
                        onTriggered: searchField.paste()
                    }
                }
            }

            ScrollView {
                id: scrollView
                objectName: "scrollView"
                anchors.top: searchField.bottom
                anchors.topMargin: 6
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                visible: dashboard.errorMessage === ""
                onActiveFocusChanged: if (activeFocus) list.forceActiveFocus()

                ListView {
                    id: list
                    objectName: "list"
                    model: dashboard.filterList
                    keyNavigationWraps: true
                    delegate: DeviceListDelegate {}
                    KeyNavigation.tab: dashboard.isSmallMode ? searchField : orgList
                    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                    Keys.onDownPressed: currentIndex = currentIndex + 1 >= count ? 0 : currentIndex + 1
                    Keys.onUpPressed: currentIndex = currentIndex - 1 < 0 ? count - 1 : currentIndex - 1
                }
            }

            BusyIndicator {
                id: busyIndicator
                objectName: "busyIndicator"
                width: 50
                height: 50
                anchors.centerIn: scrollView
                running: dashboard.isLoading
                visible: running
            }

            Column {
                anchors.centerIn: scrollView
                width: scrollView.width
                spacing: 10
                ErrorLabel {
                    id: errorLabel
                    objectName: "errorLabel"
                    listItem: scrollView
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: dashboard.errorMessage
                    visible: text !== "" && !dashboard.isLoading
                }
                Button {
                    id: signInOnErrorButton
                    objectName: "signInOnErrorButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Sign In")
                    visible: dashboard.isSignInButtonVisible && !dashboard.isLoading
                    onClicked: dashboard.showLogin()
                }
                Button {
                    id: reloadOnErrorButton
                    objectName: "reloadOnErrorButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Reload")
                    visible: !signInOnErrorButton.visible && dashboard.errorMessage !== "" && !dashboard.isLoading
                    onClicked: dashboard.reload()
                }
            }
        }

        // ---- remote-access menu of the extended mode --------------------------------------
        Item {
            id: manageActionsFrame
            objectName: "manageActionsFrame"
            visible: false
            width: manageActionsMenu.width
            height: 1

            function currentRow() { return list.currentItem }
            function showMenu(isRequestData) {
                console.log("show manage actions")
                var row = currentRow()
                if (!row)
                    return
                var windows = row.isWindows()
                rdpEntry.visible = row.isContainManagementAction("rdp")
                systemTerminalEntry.visible = row.isContainManagementAction("system_terminal")
                terminalEntry.visible = row.isContainManagementAction("terminal")
                systemPowershellEntry.visible = windows && row.isContainManagementAction("system_terminal")
                powershellEntry.visible = windows && row.isContainManagementAction("terminal")
                teamViewerEntry.visible = row.isContainManagementAction("teamviewer")
                splashtopEntry.visible = row.isContainManagementAction("splashtop")
                oxvelRemoteEntry.visible = row.isContainManagementAction("oxvelconnect")
                visible = true
                manageActionsMenu.open()
                dashboard.setSelectedDeviceId(row.getNodeId())
                if (isRequestData)
                    dashboard.requestDeviceManagementOptions()
            }
            function hideMenu() {
                visible = false
                manageActionsMenu.close()
                manageActionsMenu.rowIndex = -1
            }

            Menu {
                id: manageActionsMenu
                objectName: "manageActionsMenu"
                property int rowIndex: -1
                readonly property bool isWindowsRow: list.currentItem ? list.currentItem.isWindows() : false
                width: isWindowsRow && list.currentItem.isContainManagementAction("terminal") ? 250 : 180
                background: Rectangle {
                    implicitWidth: 180
                    border.color: "#E1E2E4"
                }
                onClosed: manageActionsFrame.visible = false

                ManageMenuItem {
                    id: rdpEntry
                    objectName: "manageRdp"
                    order: 0
                    iconName: "qrc:/images/rdp_icon.png"
                    text: qsTr("Remote Desktop")
                }
                ManageMenuItem {
                    id: systemTerminalEntry
                    objectName: "manageSystemTerminal"
                    order: 1
                    iconName: "qrc:/images/terminal_icon.png"
                    text: manageActionsMenu.isWindowsRow ? qsTr("CLI (as System)") : qsTr("Terminal as Root")
                }
                ManageMenuItem {
                    id: terminalEntry
                    objectName: "manageTerminal"
                    order: 2
                    iconName: "qrc:/images/terminal_icon.png"
                    text: manageActionsMenu.isWindowsRow ? qsTr("CLI (as User)") : qsTr("Terminal")
                }
                ManageMenuItem {
                    id: systemPowershellEntry
                    objectName: "manageSystemPowershell"
                    order: 3
                    iconName: "qrc:/images/terminal_icon.png"
                    text: qsTr("PowerShell (as System)")
                }
                ManageMenuItem {
                    id: powershellEntry
                    objectName: "managePowershell"
                    order: 4
                    iconName: "qrc:/images/terminal_icon.png"
                    text: qsTr("PowerShell (as User)")
                }
                ManageMenuItem {
                    id: teamViewerEntry
                    objectName: "manageTeamViewer"
                    order: 5
                    iconName: "qrc:/images/teamviewer_icon.png"
                    text: qsTr("TeamViewer")
                }
                ManageMenuItem {
                    id: splashtopEntry
                    objectName: "manageSplashtop"
                    order: 6
                    iconName: "qrc:/images/splashtop_icon.png"
                    text: qsTr("Splashtop")
                }
                ManageMenuItem {
                    id: oxvelRemoteEntry
                    objectName: "manageOxvelRemote"
                    order: 7
                    iconName: "qrc:/images/oxvel_remote_icon.png"
                    text: qsTr("Oxvel Remote")
                }
                ManageMenuItem {
                    id: openInOxvelEntry
                    objectName: "manageOpenInOxvel"
                    order: 8
                    iconName: "qrc:/images/external_link_icon.png"
                    text: qsTr("Open in Oxvel")
                    visible: !dashboard.isEndUser
                }
            }
        }
    }

    // ---- signing out ----------------------------------------------------------------------
    Rectangle {
        id: signOutOverlay
        objectName: "signOutOverlay"
        anchors.fill: parent
        visible: dashboard.isSigningOut
        color: "#616264"
        opacity: 0.3
        z: 100
        MouseArea {
            anchors.fill: parent
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }
}
