import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching on a LAN with one device found.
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
        SceneStage.setMode("searching").then(() => {
            SceneStage.addPeer("Workstation", "linux", "192.168.1.31");
        });
    }
}
