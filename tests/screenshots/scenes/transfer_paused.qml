import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen with an outgoing batch paused part way.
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
