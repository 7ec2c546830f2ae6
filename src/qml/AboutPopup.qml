import QtQuick 2.0
import QtQuick.Window 2.2
import QtQuick.Controls 2.5
import com.oxvelworks.oxveldesktop 1.0
import "controls"

Popup {
    id: aboutPopup
    objectName: "aboutPopup"
    width: 400
    height: 280
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    margins: 0
    padding: 0

    onClosed: dashboard.aboutClosed()

    Rectangle {
        id: topBar
        objectName: "topBar"
        anchors.top: parent.top
        width: parent.width
        height: 48
        color: "#30404f"

        Image {
            source: "qrc:/images/app_icon.png"
            x: 16
            y: 14
            height: 24
            fillMode: Image.PreserveAspectFit
        }
    }

    Text {
        id: title
        objectName: "title"
        anchors.top: topBar.bottom
        anchors.topMargin: 60
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 20
        horizontalAlignment: Text.AlignHCenter
        text: "Oxvel Desktop Companion"
        font.pixelSize: 22
        color: "#30404f"
    }

    Button {
        id: linkButton
        objectName: "linkButton"
        anchors.top: title.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: dashboard.appEnvUrl()
        background: Item {}
        contentItem: ServiceText {
            text: linkButton.text
            font.pixelSize: 14
            color: linkButton.pressed ? "#2B679B" : "#337AB7"
            horizontalAlignment: Text.AlignHCenter
        }
        onClicked: dashboard.openOxvelDashboard()
    }

    Text {
        id: copyrightLine
        objectName: "copyrightLine"
        anchors.bottom: versionLine.top
        anchors.bottomMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: loginObject.copyright
        font.pixelSize: 16
        color: "#30404f"
    }

    Text {
        id: versionLine
        objectName: "versionLine"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("App Version") + " " + Qt.application.version
        font.pixelSize: 14
        color: "#30404f"
    }
}
