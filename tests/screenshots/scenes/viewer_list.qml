import QtQuick
import Kitewave
import KitewaveTest

// The media viewer browsing five pictures, on the third: the counter, both
// arrows and the hint that mentions them.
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
        const paths = [
            SceneStage.makeLandscape("IMG_0141.jpg", 1200, 800),
            SceneStage.makeLandscape("IMG_0142.jpg", 1200, 800),
            SceneStage.makeLandscape("Mountains at dusk, seen from the old harbour wall.png", 900, 1200),
            SceneStage.makeLandscape("IMG_0144.jpg", 1200, 800),
            SceneStage.makeLandscape("IMG_0145.jpg", 1200, 800)
        ];
        const items = paths.map(path => FileActions.describeFile(path));
        app.active = true;
        viewer.show(items[2], {items: items, initialIndex: 2});
    }
}
