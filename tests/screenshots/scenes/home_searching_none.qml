import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching without a LAN address and with no device found: the button to pick files, the hotspot guide and the search card, opened.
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
            SceneStage.setNetwork("");
            app.navigator.currentItem.isSearchExpanded = true;
            scroll.start();
        });
    }
}
