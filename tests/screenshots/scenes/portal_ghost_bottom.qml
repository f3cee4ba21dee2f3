import QtQuick
import Kitewave
import KitewaveTest

// The ghost card of a portal drag at the very bottom of the peer's screen: held with its top
// 156 px above the bottom; without a name it reads "Incoming Transfer".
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
        fileName: ""
        progress: 1.0
        verticalPosition: 1
    }
}
