import QtQuick
import Kitewave
import KitewaveTest

// The home screen searching with two files picked while a card carrying them
// hovers the first device: the device grows, its outline and name turn blue
// and it reads "Drop to send".
KitewaveApp {
    id: app

    property int captureDelay: 1100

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
                { "name": "Notes.txt", "size": 1200 },
                { "name": "Budget.xlsx", "size": 56000 }
            ]);
            hover.start();
        });
    }

    // Once the panes have faded in: a dragged card over the first device.
    Timer {
        id: hover

        interval: 500
        onTriggered: {
            const view = app.findItem(app.navigator.currentItem, "homeScroll");
            view.contentY = Math.max(0, view.contentHeight - view.height);
            const row = app.findItem(app.navigator.currentItem, "deviceRow");
            const device = row ? row.itemAtIndex(0) : null;
            if (!device)
                return;
            const centre = device.mapToItem(app, device.width / 2, device.height / 2);
            card.dragFiles = app.navigator.currentItem.selectedFiles;
            card.x = centre.x + 24;
            card.y = centre.y + 36;
            card.visible = true;
            card.Drag.active = true;
        }
    }

    function findItem(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findItem(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    // The dragged card, drawn as a small file chip under the pointer.
    Rectangle {
        id: card

        property var dragFiles: []

        visible: false
        z: 10
        width: 120
        height: 44
        radius: 12
        color: AppTheme.panelFill
        border.color: AppColors.accent
        border.width: 2
        Drag.keys: ["kitewave/files"]
        Drag.dragType: Drag.Internal
        Drag.hotSpot.x: -24
        Drag.hotSpot.y: -36

        Text {
            anchors.centerIn: parent
            text: "2 files"
            color: AppColors.textPrimary
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
        }
    }
}
