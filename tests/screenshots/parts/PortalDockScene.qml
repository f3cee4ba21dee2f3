import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching with files picked and `peers` found, with the
// edge portal dock over its trailing edge as the screen places it. With
// `hoveredIndex` set, the first file card is held over that peer's segment.
// The pulse is stopped half way, so every picture is the same.
KitewaveApp {
    id: app

    property int captureDelay: 1100
    property var peers: []
    property int hoveredIndex: -1

    initialRoute: "/home"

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

    SegmentedEdgePortalDock {
        id: dock

        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        z: 10
        devices: DeviceProvider.peers
        pulsing: false
        pulse: 0.5
    }

    // Once the panes have faded in: the card picked up and held over the
    // segment, as a pointer would.
    Timer {
        id: hover

        interval: 500
        onTriggered: {
            const segment = app.findItem(dock, "portalSegment" + app.hoveredIndex);
            const token = app.findItem(app.navigator.currentItem, "fileToken");
            const centre = segment.mapToItem(null, segment.width / 2, segment.height / 2);
            token._startDrag([token.files[0]], false, centre);
        }
    }

    // Scripted once the home screen is on top.
    onCurrentRouteChanged: {
        if (currentRoute !== "/home")
            return;
        // The modes start only on a LAN.
        SceneStage.setNetwork("192.168.1.20");
        SceneStage.setMode("searching").then(() => {
            for (const [i, peer] of app.peers.entries())
                SceneStage.addPeer(peer[0], peer[1], "192.168.1." + (31 + i));
            app.navigator.currentItem.selectedFiles = SceneStage.makeFiles([
                { "name": "Quarterly report.pdf", "size": 2400000 },
                { "name": "holiday.jpg", "image": { "width": 300, "height": 200, "color": "#34C759" } }
            ]);
            if (app.hoveredIndex >= 0)
                hover.start();
        });
    }
}
