import QtQuick
import QtQuick.Controls
import Kitewave
import KitewaveTest

// The received files screen opened over a download folder of 10,000 files,
// from the home screen. Once the window shows the home screen, the screen is
// pushed (once it is done with its own recent files); the line "[bench] received files: ..." tells the time from the push
// to the first frame that shows the list, and the longest gap between two
// frames meanwhile (the slide-in and the loading indicator keep frames
// coming, so a long gap is the event loop held up).
ApplicationWindow {
    id: window

    readonly property int fileCount: 10000
    property real pushedAt: 0
    property real lastFrameAt: 0
    property real longestGap: 0
    property int frames: 0
    property bool done: false
    property bool homeShown: false

    width: 1000
    height: 680
    visible: true
    title: "received files"

    function screen() {
        return app.item && app.item.currentRoute === "/received_files" ? app.item.navigator.currentItem : null;
    }

    onFrameSwapped: {
        const now = Date.now();
        if (pushedAt === 0)
            homeShown = true;
        if (pushedAt === 0 || done)
            return;
        longestGap = Math.max(longestGap, now - lastFrameAt);
        lastFrameAt = now;
        frames += 1;
        // The basic render loop syncs, renders and swaps with no event in
        // between: what holds now held for the frame just swapped.
        const shown = window.screen();
        if (shown && !shown.files.loading && shown.files.count === window.fileCount) {
            done = true;
            console.info("[bench] received files: " + fileCount + " files; list shown after "
                         + (now - pushedAt) + " ms; longest frame gap " + longestGap + " ms over "
                         + frames + " frames");
        }
    }

    Timer {
        interval: 20
        repeat: true
        running: app.status === Loader.Ready && window.pushedAt === 0
        onTriggered: {
            // The home screen shown, and done with its own look at the folder.
            const home = app.item.navigator.currentItem;
            if (!window.homeShown || app.item.navigator.busy || !home || home.pendingTasks > 0)
                return;
            window.pushedAt = Date.now();
            window.lastFrameAt = window.pushedAt;
            app.item.push("/received_files");
        }
    }

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/home"
        }
    }

    Component.onCompleted: {
        const specs = [];
        const base = Date.now();
        for (let i = 0; i < fileCount; ++i)
            specs.push({name: "received-" + i + (i % 5 === 0 ? ".bin" : ".pdf"), size: 1000 + i, modified: base - i * 1000});
        SceneStage.makeReceivedFiles(specs);
        app.active = true;
    }
}
