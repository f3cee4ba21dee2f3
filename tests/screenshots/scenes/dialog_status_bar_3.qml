import QtQuick
import Kitewave
import KitewaveTest

// The transfer status bar for a batch of three files, one done: the current
// file's name with (1/3).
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
        files: [
            { name: "Sunset over the bay.jpg", size: 4000000, status: "completed" },
            { name: "Quarterly report.pdf", size: 8000000, status: "inProgress", progress: 0.5, speed: 3100000 },
            { name: "Morning song.mp3", size: 4000000 }
        ]
    })
}
