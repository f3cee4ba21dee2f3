import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching with a file picked while the camera sees a hand: the faint cyan aura
// around the window and the hand hint under the file card.
KitewaveApp {
    id: app

    property int captureDelay: 900

    initialRoute: "/home"

    // Once the panes have faded in: scrolled until the file card's hint is in view.
    Timer {
        id: scroll

        interval: 500
        onTriggered: {
            const view = app.findItem(app.navigator.currentItem, "homeScroll");
            const token = app.findItem(view, "fileToken");
            const bottom = token.mapToItem(view.contentItem, 0, token.height).y;
            view.contentY = Math.max(0, Math.min(bottom + 24 - view.height, view.contentHeight - view.height));
        }
    }

    function findItem(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findItem(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    // Scripted once the home screen is on top.
    onCurrentRouteChanged: {
        if (currentRoute !== "/home")
            return;
        // The modes start only on a LAN.
        SceneStage.setNetwork("192.168.1.20");
        SceneStage.setMode("searching").then(() => {
            SceneStage.addPeer("Workstation", "linux", "192.168.1.31");
            const screen = app.navigator.currentItem;
            screen.selectedFiles = SceneStage.makeFiles([{ "name": "Field notes.txt", "size": 3400 }]);
            app.findItem(screen, "busyPane").handVisible = true;
            aura.handVisible = true;
            scroll.start();
        });
    }

    AirAuraOverlay {
        id: aura
    }
}
