import QtQuick
import Kitewave
import KitewaveTest

// The home screen at rest on a LAN after a few files were sent: the strip of
// recent files (a picture's thumbnail, the placeholders of a video, a song and
// a document) over SEND and RECEIVE.
KitewaveApp {
    id: app

    property int captureDelay: 1000

    initialRoute: "/home"

    // Scripted once the home screen is on top: a finished batch, closed.
    onCurrentRouteChanged: {
        if (currentRoute !== "/home")
            return;
        SceneStage.setNetwork("192.168.1.20");
        const paths = SceneStage.makeFiles([
            { "name": "Harbour at dusk.jpg", "image": { "width": 560, "height": 420, "color": "#E68A00" } },
            { "name": "Birthday clip.mp4", "size": 18400000 },
            { "name": "Demo tape.mp3", "size": 4200000 },
            { "name": "Lease agreement.pdf", "size": 310000 }
        ]);
        SceneStage.stageBatch({
            "outgoing": true,
            "peerName": "Workstation",
            "files": paths.map(path => ({
                "name": path.slice(path.lastIndexOf("/") + 1),
                "size": 1000,
                "status": "completed",
                "path": path
            }))
        });
        SceneStage.clearBatch();
        app.navigator.currentItem.loadRecentFiles();
    }
}
