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
        SceneStage.reset();
        SceneStage.setNetwork("192.168.1.20");
        SceneStage.setMode("searching");
        SceneStage.addPeer("Workstation", "linux", "192.168.1.31");
    }
}
