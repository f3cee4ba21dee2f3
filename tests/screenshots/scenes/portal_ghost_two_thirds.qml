import QtQuick
import Kitewave
import KitewaveTest

// The receiving home screen holding a peer's air hand-off offer of three pictures: the ghost card
// two thirds of the way in, named after the offer's preview.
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
        fileName: "beach.jpg +2"
        progress: 0.65
        verticalPosition: 0.5
    }
}
