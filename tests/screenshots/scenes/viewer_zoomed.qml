import QtQuick
import Kitewave
import KitewaveTest

// The media viewer on a picture zoomed 2.5 times about the sun.
Item {
    id: scene

    property int captureDelay: 1200

    function findNamed(item, name) {
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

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

    // Zooms once the picture is decoded.
    Timer {
        interval: 50
        repeat: true
        running: viewer.opened
        onTriggered: {
            const view = scene.findNamed(viewer.contentItem, "viewerImageView");
            const image = scene.findNamed(viewer.contentItem, "viewerImage");
            if (!view || !image || image.status !== Image.Ready)
                return;
            running = false;
            const sunX = view.width / 2 + image.paintedWidth * 0.18;
            const sunY = view.height / 2 - image.paintedHeight * 0.08;
            view.zoomAt(2.5, sunX, sunY);
        }
    }

    Component.onCompleted: {
        const paths = [
            SceneStage.makeLandscape("Sunset over the bay.jpg", 1600, 1000),
            SceneStage.makeLandscape("Harbour.jpg", 1600, 1000)
        ];
        app.active = true;
        viewer.show(FileActions.describeFile(paths[0]), {items: paths.map(path => FileActions.describeFile(path))});
    }
}
