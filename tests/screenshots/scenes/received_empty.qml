import QtQuick
import Kitewave
import KitewaveTest

// The received files of a download folder that holds only a sub-folder:
// the empty state, "No files" and 0 B in the header.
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
        SceneStage.makeReceivedFiles([{name: "Album", folder: true}]);
        app.active = true;
    }
}
