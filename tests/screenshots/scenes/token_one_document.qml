import QtQuick
import Kitewave
import KitewaveTest

// The file token with one picked document: the type badge in the wide card.
AmbientBackground {
    id: scene

    property int captureDelay: 400

    DraggableFileToken {
        id: token

        objectName: "token"
        width: Math.min(520, scene.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
    }

    Component.onCompleted: {
        token.files = SceneStage.makeFiles([{ name: "Quarterly report 2026 - final version.pdf", size: 2457600 }]);
    }
}
