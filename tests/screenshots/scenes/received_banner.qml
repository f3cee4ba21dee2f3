import QtQuick
import Kitewave
import KitewaveTest

// The received files with the companion banner, shown for the documents and
// the archive that the search hides.
Item {
    id: scene

    property int captureDelay: 700
    readonly property real base: new Date(2024, 4, 2, 18, 45).getTime()

    function findNamed(item, name) {
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/received_files"
        }
        onLoaded: scene.findNamed(item, "searchField").text = "booth"
    }

    Component.onCompleted: {
        SceneStage.makeReceivedFiles([
            {name: "photo-booth.png", image: {width: 120, height: 120, color: "#E04F3E"}, modified: base},
            {name: "annual-report.pdf", size: 1250000, modified: base - 3600000},
            {name: "Report draft v2.docx", size: 86000, modified: base - 7200000},
            {name: "photos.zip", size: 48000000, modified: base - 86400000},
            {name: "voice memo.m4a", size: 920000, modified: base - 90000000}
        ]);
        app.active = true;
    }
}
