import QtQuick
import Kitewave
import KitewaveTest

// The home screen at rest on a LAN, before anything was received or sent: the card that leads to the received files instead of recent files.
KitewaveApp {
    id: app

    property int captureDelay: 900

    initialRoute: "/home"

    // Scripted once the home screen is on top.
    onCurrentRouteChanged: {
        if (currentRoute !== "/home")
            return;
        SceneStage.setNetwork("192.168.1.20");
    }
}
