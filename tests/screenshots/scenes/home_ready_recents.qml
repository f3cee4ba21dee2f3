import QtQuick
import Kitewave
import KitewaveTest

// The home screen at rest on a LAN with recent files: a picture's thumbnail
// and the placeholders of a video, a song and a document, over SEND and
// RECEIVE. The strip is given the files once the screen's own load of the
// (empty) recent files is done.
KitewaveApp {
    id: app

    property int captureDelay: 1000
    readonly property Item home: currentRoute === "/home" ? navigator.currentItem : null
    property var files: []

    initialRoute: "/home"

    function item(path, size, kind) {
        const name = path.slice(path.lastIndexOf("/") + 1);
        return {
            "path": path,
            "name": name,
            "size": size,
            "modified": new Date(),
            "extension": name.slice(name.lastIndexOf(".")).toLowerCase(),
            "formattedSize": FileActions.formatFileSize(size),
            "isImage": kind === "image",
            "isVideo": kind === "video",
            "isAudio": kind === "audio",
            "isDocument": kind === "document"
        };
    }

    onHomeChanged: {
        if (!home)
            return;
        SceneStage.setNetwork("192.168.1.20");
        files = SceneStage.makeFiles([
            { "name": "Harbour at dusk.jpg", "image": { "width": 560, "height": 420, "color": "#E68A00" } },
            { "name": "Birthday clip.mp4", "size": 18400000 },
            { "name": "Demo tape.mp3", "size": 4200000 },
            { "name": "Lease agreement.pdf", "size": 310000 }
        ]);
    }

    Timer {
        interval: 50
        repeat: true
        running: app.home !== null && app.files.length > 0
        onTriggered: {
            if (app.home.pendingTasks > 0)
                return;
            stop();
            app.home.recentFiles = [
                app.item(app.files[0], FileActions.fileSize(app.files[0]), "image"),
                app.item(app.files[1], 18400000, "video"),
                app.item(app.files[2], 4200000, "audio"),
                app.item(app.files[3], 310000, "document")
            ];
        }
    }
}
