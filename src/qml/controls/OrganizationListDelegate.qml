import QtQuick 2.12
import QtQuick.Controls 2.12

// One organization row; row 0 is "All".
Rectangle {
    id: orgDelegate
    objectName: "orgRow" + index
    property var extData: model
    property bool isSelected: index === dashboard.selectedOrgIndex

    width: ListView.view ? ListView.view.width : 0
    height: 34
    color: isSelected ? "#E1E2E4" : "transparent"

    Image {
        id: groupIcon
        source: "qrc:/images/group_icon.png"
        width: 20
        height: 20
        x: index === 0 ? 16 : 32
        anchors.verticalCenter: parent.verticalCenter
    }
    ServiceText {
        objectName: "orgName"
        anchors.left: groupIcon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: extData.name
        elide: Text.ElideRight
        font.pixelSize: 14
        font.bold: orgDelegate.isSelected
        color: "#616264"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            orgDelegate.ListView.view.forceActiveFocus()
            if (index !== dashboard.selectedOrgIndex || dashboard.searchString !== "") {
                orgDelegate.ListView.view.currentIndex = index
                dashboard.selectedOrgIndex = index
                dashboard.selectedOrgId = extData.id
                dashboard.requestDevicesByOrg()
            }
        }
    }
}
