import QtQuick
import Kitewave
import KitewaveTest

// The home screen receiving while a peer drags a file card over its edge
// portal: the ghost card two thirds in, a third of the way down.
KitewaveApp {
    id: app

    property int captureDelay: 900

    initialRoute: "/home"

    // Scripted once the home screen is on top.
    onCurrentRouteChanged: {
        if (currentRoute !== "/home")
            return;
        // The modes start only on a LAN.
        SceneStage.setNetwork("192.168.1.20");
        SceneStage.setMode("receiving").then(() => {
            DeviceProvider.portalEvent({ "type": "DRAG_MOVE", "fileName": "Quarterly report.pdf",
                "penetration": 0.65, "y": 0.33 });
        });
    }
}
