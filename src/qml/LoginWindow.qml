import QtQuick 2.0
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import com.oxvelworks.oxveldesktop 1.0
import "controls"

Window {
    id: loginWindow
    objectName: "loginWindow"
    title: qsTr("Authorization")
    color: "#30404f"
    width: loginObject.windowWidth
    height: loginObject.windowHeight
    minimumWidth: loginObject.windowWidth
    maximumWidth: loginObject.windowWidth
    minimumHeight: loginObject.windowHeight
    maximumHeight: loginObject.windowHeight

    onVisibleChanged: {
        if (visible) {
            loginObject.setIsLoading(false)
            loginObject.setErrorMessage("")
        }
    }

    function showSelectedEnvironment() {
        environmentCombo.currentIndex = loginObject.selectedEnvIndex
    }

    function openAddCustomDialog(component) {
        var dialog = component.createObject(loginWindow)
        if (dialog === null) {
            console.warn("Unable to create the add-custom environment dialog")
            showSelectedEnvironment()
            return
        }
        dialog.visibleChanged.connect(function () {
            if (!dialog.visible) {
                showSelectedEnvironment()
                dialog.destroy()
            }
        })
        dialog.show()
    }

    Connections {
        target: loginObject
        function onSelectedEnvIndexChanged() {
            showSelectedEnvironment()
        }
        // A new list resets the box; it goes back to the selected row.
        function onEnvModelChanged() {
            showSelectedEnvironment()
        }
        function onAddCustomEnvSelected() {
            var component = Qt.createComponent("AddCustomEnvWindow.qml")
            if (component.status === Component.Ready) {
                openAddCustomDialog(component)
            } else if (component.status === Component.Loading) {
                component.statusChanged.connect(function () {
                    if (component.status === Component.Ready)
                        openAddCustomDialog(component)
                    else if (component.status === Component.Error)
                        showSelectedEnvironment()
                })
            } else {
                console.warn("Unable to load the add-custom environment dialog:", component.errorString())
                showSelectedEnvironment()
            }
        }
    }

    Rectangle {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: parent.width * 0.8
        height: 35 + logo.height + 35 + 45 + 30 + 45 + 60
        radius: 5
        color: "white"

        Image {
            id: logo
            objectName: "logo"
            source: "qrc:/images/oxvel_one_logo.png"
            anchors.top: parent.top
            anchors.topMargin: 35
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.75
            height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
            fillMode: Image.PreserveAspectFit
        }

        Button {
            id: qaButton
            objectName: "qaButton"
            x: logo.x + logo.width * 0.117
            y: logo.y
            width: logo.height * 0.43
            height: width
            background: Item {}
            contentItem: Item {}
            onClicked: loginObject.qaModeClicked()
        }

        ComboBox {
            id: environmentCombo
            objectName: "environmentCombo"
            anchors.top: logo.bottom
            anchors.topMargin: 35
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.8
            height: 45
            model: loginObject.envModel
            textRole: "displayName"
            currentIndex: loginObject.selectedEnvIndex
            // Holds the name of a custom environment as the user typed it.
            delegate: ServiceTextDelegate {
                comboBox: environmentCombo
            }
            background: Rectangle {
                color: "#E1E2E4"
                radius: 3
            }
            // Only the user's choice selects: a list being replaced resets the index too.
            onActivated: loginObject.environmentSelected(index)
        }

        Button {
            id: signInButton
            objectName: "signInButton"
            anchors.top: environmentCombo.bottom
            anchors.topMargin: 30
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.8
            height: 45
            text: qsTr("Sign In")
            background: Rectangle {
                color: signInButton.pressed ? "#2B679B" : "#337AB7"
                radius: 3
            }
            contentItem: Text {
                text: signInButton.text
                font.bold: true
                font.pixelSize: 16
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: loginObject.signIn()
        }

        ServiceText {
            id: errorLabel
            objectName: "errorLabel"
            anchors.top: signInButton.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.width - 20)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#D53948"
            text: loginObject.errorMessage
            visible: text !== ""
        }

        BusyIndicator {
            id: busyIndicator
            objectName: "busyIndicator"
            anchors.top: signInButton.bottom
            anchors.topMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            running: loginObject.isLoading
        }
    }
}
