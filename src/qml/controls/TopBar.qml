import QtQuick 2.12
import QtQuick.Controls 2.12

// The dark strip across the main window: the application icon and the settings menu. The menu
// keeps no state of its own: it shows and writes "userSettings" and calls "dashboard".
Rectangle {
    id: topBar
    objectName: "topBar"
    height: 48
    color: "#30404f"
    anchors.left: parent ? parent.left : undefined
    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined

    // A menu entry with a switch at its right end that shows and writes one setting.
    component SwitchItem: MenuItem {
        id: switchItem
        property alias checkedState: itemSwitch.checked
        property int labelIndent: 0
        signal toggledTo(bool on)
        width: 280
        height: 40
        contentItem: Text {
            leftPadding: switchItem.labelIndent
            text: switchItem.text
            verticalAlignment: Text.AlignVCenter
            rightPadding: itemSwitch.width
        }
        Switch {
            id: itemSwitch
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onToggled: switchItem.toggledTo(checked)
        }
        onTriggered: toggledTo(!itemSwitch.checked)
    }

    component DefaultActionItem: MenuItem {
        property string appValue
        checkable: true
        checked: userSettings.defaultRemoteApp === appValue
        height: 40
        icon.color: "#337AB7"
        onTriggered: userSettings.defaultRemoteApp = appValue
    }

    Image {
        source: "qrc:/images/app_icon.png"
        x: 16
        y: 14
        height: 24
        fillMode: Image.PreserveAspectFit
    }

    Image {
        id: settingsButton
        objectName: "settingsButton"
        width: 22
        height: 22
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        source: settingsMouseArea.pressed ? "qrc:/images/settings_clicked_icon.png"
                                          : "qrc:/images/settings_icon.png"
        MouseArea {
            id: settingsMouseArea
            anchors.fill: parent
            onClicked: settingsMenu.popup(settingsButton, 0, settingsButton.height + 4)
        }
    }

    Menu {
        id: settingsMenu
        objectName: "settingsMenu"
        width: 280
        background: Rectangle {
            implicitWidth: 280
            color: "white"
            border.color: "#E1E2E4"
        }

        MenuItem {
            objectName: "openDashboardItem"
            text: qsTr("Open Oxvel Dashboard")
            height: 40
            onTriggered: dashboard.openOxvelDashboard()
        }
        MenuSeparator {}
        SwitchItem {
            objectName: "openAtStartItem"
            text: qsTr("Open at startup")
            checkedState: userSettings.isOpenAtStart
            onToggledTo: userSettings.isOpenAtStart = on
        }
        SwitchItem {
            objectName: "minimizedItem"
            text: qsTr("Minimized")
            labelIndent: 20
            visible: userSettings.isOpenAtStart
            height: visible ? 40 : 0
            checkedState: userSettings.isOpenMinimizedAtStart
            onToggledTo: userSettings.isOpenMinimizedAtStart = on
        }
        MenuSeparator {}
        MenuItem {
            objectName: "checkUpdatesItem"
            text: qsTr("Check for Updates now")
            height: 40
            onTriggered: dashboard.checkForUpdates()
        }
        SwitchItem {
            objectName: "checkUpdatesAtStartItem"
            text: qsTr("Check for Updates at startup")
            checkedState: userSettings.isCheckUpdateAtStart
            onToggledTo: userSettings.isCheckUpdateAtStart = on
        }
        MenuSeparator {}
        Menu {
            id: defaultActionsMenu
            objectName: "defaultActionsMenu"
            title: qsTr("Default actions")
            width: 280

            MenuItem {
                text: qsTr("Action on double-click:")
                enabled: false
                height: 40
            }
            DefaultActionItem {
                objectName: "askItem"
                text: qsTr("Ask me every time")
                appValue: ""
            }
            MenuSeparator {}
            DefaultActionItem {
                objectName: "rdpItem"
                text: qsTr("Remote Desktop")
                icon.source: "qrc:/images/rdp_icon.png"
                appValue: "rdp"
            }
            DefaultActionItem {
                objectName: "teamviewerItem"
                text: qsTr("TeamViewer")
                icon.source: "qrc:/images/teamviewer_icon.png"
                appValue: "teamviewer"
            }
            DefaultActionItem {
                objectName: "splashtopItem"
                text: qsTr("SplashTop")
                icon.source: "qrc:/images/splashtop_icon.png"
                appValue: "splashtop"
            }
            DefaultActionItem {
                objectName: "oxvelRemoteItem"
                text: qsTr("Oxvel Remote")
                icon.source: "qrc:/images/oxvel_remote_icon.png"
                appValue: "oxvelconnect"
            }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "aboutItem"
            text: qsTr("About Oxvel Desktop")
            height: 40
            onTriggered: dashboard.aboutOxvelDesktop()
        }
        MenuItem {
            objectName: "signOutItem"
            text: qsTr("Sign out")
            height: 40
            onTriggered: signOutDialog.open()
        }
        MenuItem {
            objectName: "quitItem"
            text: qsTr("Quit Oxvel Desktop")
            height: 40
            onTriggered: Qt.quit()
        }
    }

    component DialogButton: Button {
        id: dialogButton
        width: 80
        height: 30
        background: Rectangle {
            color: dialogButton.pressed ? "#E1E2E4" : "white"
            border.color: "#E1E2E4"
            radius: 3
        }
        contentItem: Text {
            text: dialogButton.text
            font.pixelSize: 16
            color: "#616264"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Popup {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        anchors.centerIn: Overlay.overlay
        modal: true
        width: 300
        height: dialogContent.height + 30
        padding: 0

        Item {
            id: dialogContent
            width: parent.width
            height: question.y + question.height + 30 + noButton.height

            Text {
                id: question
                y: 30
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Are you sure you want to sign out?")
                font.pixelSize: 14
                color: "#30404f"
            }
            DialogButton {
                id: noButton
                objectName: "noButton"
                text: qsTr("No")
                anchors.top: question.bottom
                anchors.topMargin: 30
                anchors.right: parent.horizontalCenter
                anchors.rightMargin: 15
                onClicked: signOutDialog.close()
            }
            DialogButton {
                objectName: "yesButton"
                text: qsTr("Yes")
                anchors.top: question.bottom
                anchors.topMargin: 30
                anchors.left: parent.horizontalCenter
                anchors.leftMargin: 15
                onClicked: {
                    signOutDialog.close()
                    dashboard.signOut()
                }
            }
        }
    }
}
