import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen after a batch of three in which one file failed.
Item {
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
            peerName: "Office PC",
            files: [
                {name: "design.fig", size: 12000000, status: "completed"},
                {name: "backup.tar.gz", size: 98000000, status: "failed", progress: 0.4, error: "Connection lost"},
                {name: "readme.md", size: 2100, status: "completed"}
            ]
        });
        app.active = true;
    }
}
