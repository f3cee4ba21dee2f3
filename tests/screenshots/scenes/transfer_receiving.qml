import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen while a batch is received: chips instead of pause and cancel.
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
            peerName: "Ahmed's iPhone",
            files: [
                {name: "IMG_2041.HEIC", size: 3100000, status: "completed", path: "/nonexistent/IMG_2041.HEIC"},
                {name: "IMG_2042.MOV", size: 48000000, status: "inProgress", progress: 0.72, speed: 812000},
                {name: "voice memo.m4a", size: 900000, status: "paused", progress: 0.2},
                {name: "contract.docx", size: 210000}
            ]
        });
        app.active = true;
    }
}
