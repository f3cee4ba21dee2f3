import QtQuick
import Kitewave
import KitewaveTest

// The ghost card of a portal drag at the very top of the peer's screen: held 40 px below the top;
// a long name stays on one line.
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
        SceneStage.setMode("receiving");
    }

    PortalGhostCard {
        isVisible: DeviceProvider.isAdvertising
        fileName: "Holiday video from the summer.mp4"
        progress: 1.0
        verticalPosition: 0
    }
}
