import QtQuick
import Kitewave
import KitewaveTest

// The first-use hint of the edge portal under two picked files, with two
// devices on the dock at the trailing edge.
AmbientBackground {
    id: scene

    property int captureDelay: 700

    ListModel {
        id: peers

        ListElement { name: "Office PC"; deviceType: "windows"; ip: "192.168.1.31"; port: 53317; connectionType: "lan" }
        ListElement { name: "Pixel 7"; deviceType: "android"; ip: "192.168.1.32"; port: 53317; connectionType: "lan" }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        spacing: 12

        DraggableFileToken {
            id: token

            width: Math.min(520, scene.width - 2 * 110)
        }
        EdgePortalHint {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, token.width)
        }
    }

    SegmentedEdgePortalDock {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        devices: peers
        pulsing: false
        pulse: 0.5
    }

    Component.onCompleted: token.files = SceneStage.makeFiles([
        { "name": "Quarterly report.pdf", "size": 2400000 },
        { "name": "holiday.jpg", "image": { "width": 300, "height": 200, "color": "#34C759" } }
    ])
}
