import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching with files picked and `peers` found, with the
// edge portal dock over its trailing edge as the screen places it. With
// `hoveredIndex` set, that peer's segment is the hovered one, as while a file
// card is dragged over it. The pulse is stopped half way, so every picture is
// the same.
KitewaveApp {
    id: app

    property int captureDelay: 900
    property var peers: []
    property int hoveredIndex: -1

    initialRoute: "/home"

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

    // Scripted once the home screen is on top.
    onCurrentRouteChanged: {
        if (currentRoute !== "/home")
            return;
        // The modes start only on a LAN.
        SceneStage.setNetwork("192.168.1.20");
        SceneStage.setMode("searching").then(() => {
            const ids = app.peers.map((peer, i) => SceneStage.addPeer(peer[0], peer[1], "192.168.1." + (31 + i)));
            app.navigator.currentItem.selectedFiles = SceneStage.makeFiles([
                { "name": "Quarterly report.pdf", "size": 2400000 },
                { "name": "holiday.jpg", "image": { "width": 300, "height": 200, "color": "#34C759" } }
            ]);
            if (app.hoveredIndex >= 0)
                dock.hoveredDeviceId = ids[app.hoveredIndex];
        });
    }
}
