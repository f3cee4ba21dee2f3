import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen after one picture was sent: the spotlight on a wide window.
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
        const pictures = SceneStage.makeFiles([{name: "sunset.png", image: {width: 640, height: 420, color: "#E8833A"}}]);
        SceneStage.stageBatch({
            outgoing: true,
            peerName: "Pixel 8",
            files: [{name: "sunset.png", size: 1840000, status: "completed", path: pictures[0]}]
        });
        app.active = true;
    }
}
