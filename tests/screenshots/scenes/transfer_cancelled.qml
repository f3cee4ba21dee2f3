import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen after every file of a batch was cancelled.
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
                {name: "a.zip", size: 3000000, status: "cancelled", progress: 0.2},
                {name: "b.zip", size: 3000000, status: "cancelled"},
                {name: "c.zip", size: 3000000, status: "cancelled"}
            ]
        });
        app.active = true;
    }
}
