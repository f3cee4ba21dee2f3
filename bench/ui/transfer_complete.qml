import QtQuick
import QtQuick.Controls
import Kitewave
import KitewaveTest

// The transfer screen at rest after a received batch of 2,000 files.
ApplicationWindow {
    width: 1000
    height: 680
    visible: true
    title: "transfer complete"

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/transfer"
        }
    }

    Component.onCompleted: {
        // No rating prompt over the measured window.
        RatingService.markRated();
        const files = [];
        for (let i = 0; i < 2000; ++i)
            files.push({name: "file-" + i + ".bin", size: 4096 + i, status: "completed", path: "/nonexistent/file-" + i + ".bin"});
        SceneStage.stageBatch({outgoing: false, peerName: "Bench Peer", files: files});
        app.active = true;
    }
}
