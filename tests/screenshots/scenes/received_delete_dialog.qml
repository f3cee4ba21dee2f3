import QtQuick
import QtQuick.Controls
import Kitewave
import KitewaveTest

// The question before a received file is deleted, over the list.
Item {
    id: scene

    property int captureDelay: 900
    readonly property real base: new Date(2024, 4, 2, 18, 45).getTime()

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/received_files"
        }
    }

    Timer {
        interval: 50
        repeat: true
        running: app.status === Loader.Ready
        onTriggered: {
            const screen = app.item.navigator.currentItem;
            if (!screen || screen.files.loading || screen.files.count === 0)
                return;
            stop();
            screen.deleteFile(screen.files.itemAt(1));
        }
    }

    Component.onCompleted: {
        SceneStage.makeReceivedFiles([
            {name: "Harbour at dusk.jpg", image: {width: 320, height: 240, color: "#E68A00"}, modified: base},
            {name: "Lease agreement.pdf", size: 310000, modified: base - 3600000},
            {name: "Demo tape.mp3", size: 4200000, modified: base - 7200000}
        ]);
        app.active = true;
    }
}
