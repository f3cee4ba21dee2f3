import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching without a LAN address and with no device found: the button to pick files, the hotspot guide and the search card, opened.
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
            SceneStage.setNetwork("");
            app.navigator.currentItem.isSearchExpanded = true;
        });
    }
}
