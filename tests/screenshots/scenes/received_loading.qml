import QtQuick
import Kitewave
import KitewaveTest

// The received files while the folder is being listed (the listing is held
// back as on a slow disk): the progress indicator under the header.
Item {
    id: scene

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/received_files"
        }
    }

    Component.onCompleted: {
        SceneStage.makeReceivedFiles([{name: "report.pdf", size: 5000}]);
        SceneStage.delayWorkers(1500);
        app.active = true;
    }
}
