import QtQuick
import Kitewave
import KitewaveTest

// The media viewer opened from the recent files: a share action, so the
// share button; the first of two pictures.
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
            SceneStage.makeLandscape("Portrait of the coast.jpg", 800, 1200),
            SceneStage.makeLandscape("Harbour.jpg", 1200, 800)
        ];
        const items = paths.map(path => FileActions.describeFile(path));
        app.active = true;
        viewer.show(items[0], {items: items, onShare: () => {}});
    }
}
