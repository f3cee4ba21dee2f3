import QtQuick
import Kitewave
import KitewaveTest

// The file token with its second card being dragged: the card faded in place, the tilted feedback
// at the pointer.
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

    // Picks up the second card and holds it over the page, as a pointer would.
    Timer {
        id: dragStart

        interval: 50
        onTriggered: token._startDrag([token.files[1]], false, Qt.point(scene.width * 0.52, scene.height * 0.66))
    }

    Component.onCompleted: {
        token.files = SceneStage.makeFiles([
            { name: "portrait.jpg", image: { width: 200, height: 300, color: "#AF52DE" } },
            { name: "Invoice 0042.pdf", size: 88120 },
            { name: "backup.zip", size: 12884901 }
        ]);
        dragStart.start();
    }
}
