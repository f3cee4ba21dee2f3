import QtQuick
import Kitewave
import KitewaveTest

// The transfer status bar at the bottom of the home screen for a batch of one
// file: its name alone.
Item {
    AmbientBackground {
        anchors.fill: parent

        TransferStatusBar {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: implicitHeight
        }
    }

    Component.onCompleted: SceneStage.stageBatch({
        outgoing: true,
        peerName: "Office PC",
        files: [{ name: "Holiday clip.mp4", size: 25000000, status: "inProgress", progress: 0.42, speed: 5200000 }]
    })
}
