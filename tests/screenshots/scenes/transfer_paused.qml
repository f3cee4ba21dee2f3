import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen with an outgoing batch paused part way; a narrow window
// shows the end of the column.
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
        SceneStage.stageBatch({
            outgoing: true,
            peerName: "Studio Laptop",
            files: [
                {name: "song.mp3", size: 6200000, status: "completed"},
                {name: "movie.mkv", size: 700000000, status: "paused", progress: 0.31},
                {name: "slides.pptx", size: 4500000, status: "paused"}
            ]
        });
        app.active = true;
    }
}
