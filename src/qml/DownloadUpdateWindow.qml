import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import "controls"

// The update window: checking (0), up to date or downloaded (1), new version available (2),
// downloading (3). The main window drives it from the dashboard's update signals.
Window {
    id: updateWindow
    objectName: "downloadUpdateWindow"
    title: qsTr("Checking for Updates")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 360
    height: content.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    property int stateId: 0
    property string spinnerMessage: ""
    property string upToDateMessage: ""
    property string newVersionAvailableMessage: ""
    property int percentValue: 0

    onVisibleChanged: {
        if (!visible)
            dashboard.checkForUpdatesSpinnerClosed()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            visible: updateWindow.stateId === 0
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            BusyIndicator {
                objectName: "checkingIndicator"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                running: updateWindow.stateId === 0
            }
            Label {
                objectName: "spinnerLabel"
                text: updateWindow.spinnerMessage
            }
        }

        RowLayout {
            visible: updateWindow.stateId === 1
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Image {
                source: "qrc:/images/check-circle-solid.png"
                Layout.preferredWidth: 35
                Layout.preferredHeight: 35
                fillMode: Image.PreserveAspectFit
            }
            ServiceText {
                objectName: "upToDateLabel"
                text: updateWindow.upToDateMessage
                font.bold: true
            }
        }

        ColumnLayout {
            visible: updateWindow.stateId === 2
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            ServiceText {
                objectName: "newVersionLabel"
                Layout.alignment: Qt.AlignHCenter
                text: updateWindow.newVersionAvailableMessage
                font.bold: true
            }
            Button {
                id: downloadButton
                objectName: "downloadButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: updateWindow.width / 2
                Layout.preferredHeight: 45
                background: Rectangle {
                    color: downloadButton.pressed ? "#2B679B" : "#337AB7"
                    radius: 3
                }
                contentItem: Text {
                    text: qsTr("Download Now")
                    color: "white"
                    font.pixelSize: 16
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    console.log("Download Now clicked")
                    dashboard.downloadUpdate()
                }
            }
        }

        ColumnLayout {
            visible: updateWindow.stateId === 3
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "percentLabel"
                Layout.alignment: Qt.AlignHCenter
                text: updateWindow.percentValue + "%"
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: updateWindow.spinnerMessage
            }
            ProgressBar {
                objectName: "progressBar"
                Layout.fillWidth: true
                from: 0
                to: 100
                value: updateWindow.percentValue
            }
            Button {
                objectName: "cancelButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Cancel")
                onClicked: updateWindow.close()
            }
        }

        Label {
            objectName: "versionFooter"
            visible: updateWindow.stateId !== 3
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("App Version") + " " + Qt.application.version
            color: "#616264"
        }
    }
}
