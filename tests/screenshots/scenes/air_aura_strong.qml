import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching after a grab in the air staged an offer of the picked file: the
// strong cyan aura around the window and the "Grabbed!" hint under the lifted file card.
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
            app.navigator.currentItem.selectedFiles = SceneStage.makeFiles([{ "name": "slides.pptx", "size": 1048576 }]);
            DeviceProvider.stageAirGrab(1, "slides.pptx", 1048576);
            scroll.start();
        });
    }

    AirAuraOverlay {
        strong: DeviceProvider.outgoingAirToken !== ""
    }
}
