import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen while five files are sent to a phone: one done, one moving at speed, three waiting.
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
        const pictures = SceneStage.makeFiles([{name: "beach.jpg", image: {width: 320, height: 240, color: "#3B8FD9"}}]);
        SceneStage.stageBatch({
            outgoing: true,
            peerName: "Pixel 8",
            files: [
                {name: "beach.jpg", size: 2400000, status: "completed", path: pictures[0]},
                {name: "Quarterly report 2026 final version with appendix.pdf", size: 8400000, status: "inProgress", progress: 0.46, speed: 3250000},
                {name: "holiday-video.mp4", size: 182000000},
                {name: "notes.txt", size: 1200},
                {name: "archive.zip", size: 24000000}
            ]
        });
        app.active = true;
    }
}
