import QtQuick
import QtQuick.Controls
import Kitewave
import KitewaveTest

// The transfer screen on an outgoing batch of 2,000 files while the file in
// progress reports every 100 ms, as a live transfer does; each file takes two
// seconds, then the next one starts.
ApplicationWindow {
    id: window

    readonly property int fileCount: 2000
    property int current: 0
    property real progress: 0

    width: 1000
    height: 680
    visible: true
    title: "transfer running"

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/transfer"
        }
    }

    Timer {
        interval: 100
        repeat: true
        running: app.status === Loader.Ready
        onTriggered: {
            window.progress += 0.05;
            if (window.progress >= 1) {
                SceneStage.updateRecord(window.current, {status: "completed"});
                window.current = (window.current + 1) % window.fileCount;
                window.progress = 0;
            } else {
                SceneStage.updateRecord(window.current, {progress: window.progress, speed: 2500000 + 100000 * window.progress});
            }
        }
    }

    Component.onCompleted: {
        const files = [];
        for (let i = 0; i < window.fileCount; ++i)
            files.push({name: "file-" + i + ".bin", size: 4096 + i});
        SceneStage.stageBatch({outgoing: true, peerName: "Bench Peer", files: files});
        app.active = true;
    }
}
