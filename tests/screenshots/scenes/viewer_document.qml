import QtQuick
import Kitewave
import KitewaveTest

// The media viewer on a document in a list of three: the preview card with
// its kind, type and size, and its two buttons; no hint.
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
            SceneStage.makeLandscape("Harbour.jpg", 1200, 800),
            SceneStage.makeFiles([{name: "Quarterly report 2024.pdf", size: 1258291}])[0],
            SceneStage.makeFiles([{name: "Holiday clip.mp4", size: 25794150}])[0]
        ];
        const items = paths.map(path => FileActions.describeFile(path));
        app.active = true;
        viewer.show(items[1], {items: items, initialIndex: 1});
    }
}
