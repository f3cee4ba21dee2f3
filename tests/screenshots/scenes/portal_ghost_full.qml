import QtQuick
import Kitewave
import KitewaveTest

// The receiving home screen at the drop of a peer's portal drag: the ghost card fully in, 24 px
// from the left edge, with its amber and blue glow.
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
        fileName: "Quarterly report.pdf"
        progress: 1.0
        verticalPosition: 0.5
    }
}
