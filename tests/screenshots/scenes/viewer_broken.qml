import QtQuick
import Kitewave
import KitewaveTest

// The media viewer on a picture that cannot be decoded: the broken-picture
// look.
Item {
    property int captureDelay: 900

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/home"
        }
    }

    MediaViewerModal {
        id: viewer
    }

    Component.onCompleted: {
        const path = SceneStage.makeFiles([{name: "Screenshot 2024-05-03.png", size: 48213}])[0];
        app.active = true;
        viewer.show(FileActions.describeFile(path), {});
    }
}
