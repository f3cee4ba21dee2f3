import QtQuick
import Kitewave
import KitewaveTest

// The file token with three picked files: the drag-all pill over the list of compact cards.
AmbientBackground {
    id: scene

    property int captureDelay: 700

    DraggableFileToken {
        id: token

        objectName: "token"
        width: Math.min(520, scene.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
    }

    Component.onCompleted: {
        token.files = SceneStage.makeFiles([
            { name: "beach.png", image: { width: 300, height: 300, color: "#159960" } },
            { name: "Budget.xlsx", size: 48230 },
            { name: "holiday-video.mp4", size: 7340032 }
        ]);
    }
}
