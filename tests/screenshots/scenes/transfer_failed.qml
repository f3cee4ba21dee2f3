import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen after every file of a received batch failed.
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
            outgoing: false,
            peerName: "Pixel 8",
            files: [
                {name: "clip.webm", size: 40000000, status: "failed", progress: 0.1, error: "The sender stopped sending after 4.0 MB of 38.1 MB"},
                {name: "photo.jpg", size: 2000000, status: "cancelled"}
            ]
        });
        app.active = true;
    }
}
