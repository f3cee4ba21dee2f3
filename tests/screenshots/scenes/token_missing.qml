import QtQuick
import Kitewave
import KitewaveTest

// The file token with a file deleted after it was picked: no size, its type instead, left out of
// the total.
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
        const made = SceneStage.makeFiles([{ name: "song.mp3", size: 5347737 }, { name: "README", size: 1200 }]);
        const gone = made[0].replace(/song\.mp3$/, "deleted photo.png");
        token.files = [made[0], gone, made[1]];
    }
}
