import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import com.oxvelworks.oxveldesktop 1.0
import "controls"

// The Remote Desktop dialog: credential (technicians), administrative session (technicians),
// gateway region and automatic configuration, then Connect through the launcher.
Window {
    id: rdpWindow
    objectName: "rdpWindow"
    title: qsTr("Remote Desktop")
    width: 600
    height: dashboard.isEndUser ? 210 : 340
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: "#FAFBFD"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal

    readonly property bool isRequesting: rdpWindowObject.isRDPRequesting
    readonly property var gatewayList: [
        { value: "auto", title: qsTr("Auto") },
        { value: "us-west-2", title: qsTr("Oregon, USA") },
        { value: "us-east-2", title: qsTr("Ohio, USA") },
        { value: "eu-west-2", title: qsTr("London, UK") },
        { value: "eu-central-1", title: qsTr("Frankfurt, Germany") },
        { value: "ap-southeast-2", title: qsTr("Sydney, Australia") }
    ]

    function connect() {
        rdpWindowObject.connectRDP(credentialsCombo.currentIndex, adminCheckBox.checked,
                                   gatewayList[gatewayCombo.currentIndex].value,
                                   autoProvisionCheckBox.checked)
    }

    ListModel {
        id: gatewayModel
    }

    Component.onCompleted: {
        gatewayModel.clear()
        for (var i = 0; i < gatewayList.length; ++i)
            gatewayModel.append({ "text": gatewayList[i].title })
    }

    Connections {
        target: rdpWindowObject
        function onShowLogin() {
            dashboard.showLogin()
        }
    }

    component BoxBackground: Rectangle {
        color: "white"
        radius: 3
        border.color: "#E1E2E4"
    }

    Label {
        objectName: "credentialLabel"
        visible: !dashboard.isEndUser
        x: rdpWindow.width * 0.05
        width: rdpWindow.width * 0.3
        anchors.verticalCenter: credentialsCombo.verticalCenter
        text: qsTr("Credential")
        font.pixelSize: 14
        font.bold: true
        color: "#616264"
    }

    ComboBox {
        id: credentialsCombo
        objectName: "credentialsCombo"
        visible: !dashboard.isEndUser
        enabled: !rdpWindow.isRequesting
        anchors.top: parent.top
        anchors.topMargin: 30
        anchors.right: parent.right
        anchors.rightMargin: rdpWindow.width * 0.05
        width: rdpWindow.width * 0.6
        height: 36
        model: rdpWindowObject.credentialListModel
        textRole: "displayName"
        currentIndex: rdpWindowObject.selectedCredential
        // Credential names come from the service.
        delegate: ServiceTextDelegate {
            comboBox: credentialsCombo
        }
        background: BoxBackground {}
    }

    CheckBox {
        id: adminCheckBox
        objectName: "adminCheckBox"
        visible: !dashboard.isEndUser
        enabled: !rdpWindow.isRequesting
        anchors.top: credentialsCombo.bottom
        anchors.topMargin: 20
        anchors.left: credentialsCombo.left
        checked: false
    }

    Label {
        visible: !dashboard.isEndUser
        anchors.left: adminCheckBox.right
        anchors.leftMargin: 10
        anchors.verticalCenter: adminCheckBox.verticalCenter
        text: qsTr("Administrative session")
        font.pixelSize: 14
        color: "#616264"
    }

    Label {
        x: rdpWindow.width * 0.05
        width: rdpWindow.width * 0.3
        anchors.verticalCenter: gatewayCombo.verticalCenter
        text: qsTr("Gateway")
        font.pixelSize: 14
        font.bold: true
        color: "#616264"
    }

    ComboBox {
        id: gatewayCombo
        objectName: "gatewayCombo"
        enabled: !rdpWindow.isRequesting
        anchors.top: dashboard.isEndUser ? parent.top : adminCheckBox.bottom
        anchors.topMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: rdpWindow.width * 0.05
        width: rdpWindow.width * 0.6
        height: 36
        model: gatewayModel
        textRole: "text"
        currentIndex: 0
        background: BoxBackground {}
    }

    CheckBox {
        id: autoProvisionCheckBox
        objectName: "autoProvisionCheckBox"
        enabled: !rdpWindow.isRequesting
        anchors.top: gatewayCombo.bottom
        anchors.topMargin: 20
        anchors.left: gatewayCombo.left
        checked: true
    }

    Label {
        anchors.left: autoProvisionCheckBox.right
        anchors.leftMargin: 10
        anchors.verticalCenter: autoProvisionCheckBox.verticalCenter
        text: qsTr("Configure Automatically")
        font.pixelSize: 14
        color: "#616264"
    }

    Rectangle {
        id: line
        anchors.top: autoProvisionCheckBox.bottom
        anchors.topMargin: 20
        width: parent.width
        height: 1
        color: "#E1E2E4"
    }

    Button {
        id: closeButton
        objectName: "closeButton"
        enabled: !rdpWindow.isRequesting
        anchors.top: line.bottom
        anchors.topMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        width: 80
        height: 30
        background: Rectangle {
            color: closeButton.pressed ? "#E1E2E4" : "white"
            border.color: "#E1E2E4"
            radius: 3
        }
        contentItem: Text {
            text: qsTr("Close")
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: rdpWindow.close()
    }

    Button {
        id: connectButton
        objectName: "connectButton"
        enabled: !rdpWindow.isRequesting
        anchors.top: closeButton.top
        anchors.right: closeButton.left
        anchors.rightMargin: 20
        width: 80
        height: 30
        background: Rectangle {
            color: connectButton.pressed ? "#2B679B" : "#337AB7"
            radius: 3
        }
        contentItem: Text {
            text: qsTr("Connect")
            color: "white"
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: rdpWindow.connect()
    }

    Rectangle {
        id: blurRect
        objectName: "blurRect"
        anchors.fill: parent
        visible: rdpWindow.isRequesting
        color: "black"
        opacity: 0.15
        // Takes the pointer while the request runs.
        MouseArea {
            anchors.fill: parent
        }
    }

    BusyIndicator {
        id: busyIndicator
        objectName: "busyIndicator"
        anchors.centerIn: parent
        width: 40
        height: 40
        visible: rdpWindow.isRequesting
        running: visible
    }
}
