import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching on a LAN with one device found.
KitewaveApp {
    id: app

    property int captureDelay: 900

    initialRoute: "/home"

    // Once the panes have faded in: scrolled to the devices.
    Timer {
        id: scroll

        interval: 500
        onTriggered: {
            const view = app.findItem(app.navigator.currentItem, "homeScroll");
            view.contentY = Math.max(0, view.contentHeight - view.height);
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
            scroll.start();
        });
    }
}
