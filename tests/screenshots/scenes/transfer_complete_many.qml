import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen after several files were received: the folder, the
// library and the gallery; a narrow window shows the end of the column.
Item {
    id: scene

    // A narrow window shows the end of its column: the last files and the actions.
    function findList(item) {
        if (item.objectName === "fileList")
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findList(item.children[i]);
            if (found)
                return found;
        }
        return null;
    }

    Timer {
        interval: 50
        running: app.status === Loader.Ready
        onTriggered: {
            const list = scene.findList(app.item);
            if (list && scene.width < 740)
                list.positionViewAtEnd();
        }
    }

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/transfer"
        }
    }

    Component.onCompleted: {
        // No rating prompt: its answer would come after this picture's engine is gone.
        RatingService.markRated();
        const files = SceneStage.makeFiles([
            {name: "one.jpg", image: {width: 200, height: 160, color: "#2B50EC"}},
            {name: "two.png", image: {width: 160, height: 200, color: "#159960"}},
            {name: "three.bmp", image: {width: 200, height: 200, color: "#E04F3E"}},
            {name: "report.pdf", size: 5000},
            {name: "tune.flac", size: 9000}
        ]);
        SceneStage.stageBatch({
            outgoing: false,
            peerName: "Galaxy Tab",
            files: [
                {name: "one.jpg", size: 1200000, status: "completed", path: files[0]},
                {name: "two.png", size: 2200000, status: "completed", path: files[1]},
                {name: "three.bmp", size: 800000, status: "completed", path: files[2]},
                {name: "report.pdf", size: 5000, status: "completed", path: files[3]},
                {name: "tune.flac", size: 31000000, status: "completed", path: files[4]}
            ]
        });
        app.active = true;
    }
}
