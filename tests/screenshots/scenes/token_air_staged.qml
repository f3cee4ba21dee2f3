import QtQuick
import Kitewave
import KitewaveTest

// The file token while an air grab is staged: the cyan outline with its glow, lifted, and the air
// hint.
AmbientBackground {
    id: scene

    property int captureDelay: 700

    DraggableFileToken {
        id: token

        objectName: "token"
        width: Math.min(520, scene.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        isAirGrabStaged: true
        isHandVisible: true
    }

    Component.onCompleted: {
        token.files = SceneStage.makeFiles([
            { name: "slides.pptx", size: 1048576 },
            { name: "archive.tar.gz", size: 734003 }
        ]);
    }
}
