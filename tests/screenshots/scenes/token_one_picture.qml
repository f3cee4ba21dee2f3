import QtQuick
import Kitewave
import KitewaveTest

// The file token with one picked picture: its thumbnail in the wide card.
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
            { name: "Harbour at dawn.jpg", image: { width: 640, height: 420, color: "#E68A00" } }
        ]);
    }
}
