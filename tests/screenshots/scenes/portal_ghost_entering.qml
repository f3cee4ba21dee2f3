import QtQuick
import Kitewave
import KitewaveTest

// The receiving home screen while a peer drags a file card into its edge portal: the ghost card
// 30 % of the way in from the left edge, faint, at the middle height.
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
        progress: 0.3
        verticalPosition: 0.5
    }
}
