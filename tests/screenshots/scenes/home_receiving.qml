import QtQuick
import Kitewave
import KitewaveTest

// The home screen receiving on a LAN: the radar and the card with this device's address and its QR code button.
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
        });
    }
}
