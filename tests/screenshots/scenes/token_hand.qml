import QtQuick
import Kitewave
import KitewaveTest

// The file token while the camera sees a hand: the soft cyan outline and the hand hint.
AmbientBackground {
    id: scene

    property int captureDelay: 700

    DraggableFileToken {
        id: token

        objectName: "token"
        width: Math.min(520, scene.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        isHandVisible: true
    }

    Component.onCompleted: {
        token.files = SceneStage.makeFiles([{ name: "Field notes.txt", size: 3400 }]);
    }
}
