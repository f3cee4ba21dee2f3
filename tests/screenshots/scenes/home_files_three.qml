import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching with three files picked and two devices found.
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
            SceneStage.addPeer("Workstation", "linux", "192.168.1.31");
            SceneStage.addPeer("Pixel 7", "android", "192.168.1.33");
            app.navigator.currentItem.selectedFiles = SceneStage.makeFiles([
                { "name": "Beach.jpg", "image": { "width": 640, "height": 480, "color": "#3E68FF" } },
                { "name": "Notes.txt", "size": 1200 },
                { "name": "Holiday video.mp4", "size": 48000000 }
            ]);
        });
    }
}
