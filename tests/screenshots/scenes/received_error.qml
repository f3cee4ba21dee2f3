import QtQuick
import Kitewave
import KitewaveTest

// A deletion that failed: a folder now stands where the listed file was, and
// the red bar at the bottom tells why; the list stays as it was.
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
            const item = screen.files.itemAt(0);
            SceneStage.clearReceivedFiles();
            SceneStage.makeReceivedFiles([{name: "Quarterly figures.xlsx/inside.txt", size: 1}]);
            screen._deleteConfirmed(item);
        }
    }

    Component.onCompleted: {
        SceneStage.makeReceivedFiles([
            {name: "Quarterly figures.xlsx", size: 54000, modified: base},
            {name: "Harbour at dusk.jpg", image: {width: 320, height: 240, color: "#E68A00"}, modified: base - 3600000}
        ]);
        app.active = true;
    }
}
