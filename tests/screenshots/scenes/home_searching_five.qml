import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching on a LAN with five devices found, more than the row shows at once.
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
            SceneStage.addPeer("Office PC", "windows", "192.168.1.31");
            SceneStage.addPeer("Maya's iPhone", "ios", "192.168.1.32");
            SceneStage.addPeer("Pixel 7", "android", "192.168.1.33");
            SceneStage.addPeer("Build Server in the Basement Rack", "linux", "192.168.1.34");
            SceneStage.addPeer("MacBook", "macos", "192.168.1.35");
        });
    }
}
