import QtQuick 2.0
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.2
import com.oxvelworks.oxveldesktop 1.0
import "controls"

Window {
    id: addCustomEnvWindow
    objectName: "addCustomEnvWindow"
    title: qsTr("Add custom environment")
    width: 300
    height: 140
    minimumWidth: 300
    maximumWidth: 500
    minimumHeight: 140
    maximumHeight: 200
    flags: Qt.Dialog
    modality: Qt.WindowModal

    onVisibleChanged: {
        if (visible) {
            textEdit.forceActiveFocus()
            textEdit.cursorPosition = 0
        } else {
            loginObject.customEnvError = ""
        }
    }

    function add() {
        if (textEdit.text !== "")
            loginObject.customEnvironmentAdded(textEdit.text)
        if (loginObject.customEnvError === "")
            addCustomEnvWindow.hide()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 30

        TextField {
            id: textEdit
            objectName: "textEdit"
            Layout.fillWidth: true
            text: loginObject.environmentSuffixes[0]
            background: Rectangle {
                color: "#E1E2E4"
                radius: 3
            }
            // The keypad's Enter adds; Return does nothing.
            Keys.onEnterPressed: addCustomEnvWindow.add()
            Keys.onEscapePressed: addCustomEnvWindow.hide()
        }

        ServiceText {
            id: errorLabel
            objectName: "errorLabel"
            Layout.fillWidth: true
            text: loginObject.customEnvError
            visible: text !== ""
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: "#D53948"
        }

        Item {
            id: buttonRow
            Layout.fillWidth: true
            Layout.topMargin: 22
            height: 30
            Layout.preferredHeight: 30

            Button {
                id: cancelButton
                objectName: "cancelButton"
                x: buttonRow.width * 0.1
                width: buttonRow.width * 0.35
                height: parent.height
                text: qsTr("Cancel")
                background: Rectangle {
                    color: cancelButton.pressed ? "#2B679B" : "#337AB7"
                    radius: 3
                }
                contentItem: Text {
                    text: cancelButton.text
                    font.bold: true
                    font.pixelSize: 12
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: addCustomEnvWindow.hide()
            }

            Button {
                id: addButton
                objectName: "addButton"
                x: cancelButton.x + cancelButton.width + buttonRow.width * 0.1
                width: buttonRow.width * 0.35
                height: parent.height
                text: qsTr("Add")
                background: Rectangle {
                    color: addButton.pressed ? "#2B679B" : "#337AB7"
                    radius: 3
                }
                contentItem: Text {
                    text: addButton.text
                    font.bold: true
                    font.pixelSize: 12
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: addCustomEnvWindow.add()
                Keys.onEscapePressed: addCustomEnvWindow.hide()
            }
        }
    }
}
