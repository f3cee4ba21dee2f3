import QtQuick
import Kitewave
import KitewaveTest

// The file token with the drag-all pill being dragged: the pill faded in its strong style, the
// deck card at the pointer.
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

    // Picks up the drag-all pill and holds it over the page, as a pointer would.
    Timer {
        id: dragStart

        interval: 50
        onTriggered: token._startDrag(token.files, true, Qt.point(scene.width * 0.52, scene.height * 0.66))
    }

    Component.onCompleted: {
        token.files = SceneStage.makeFiles([
            { name: "a.png", image: { width: 64, height: 64, color: "#00B8D9" } },
            { name: "b.docx", size: 52000 },
            { name: "c.wav", size: 9800000 },
            { name: "d.apk", size: 3100000 }
        ]);
        dragStart.start();
    }
}
