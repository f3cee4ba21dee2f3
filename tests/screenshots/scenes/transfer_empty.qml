import QtQuick
import Kitewave
import KitewaveTest

// The transfer screen with no batch.
Item {
    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/transfer"
        }
    }

    Component.onCompleted: {
        SceneStage.clearBatch();
        app.active = true;
    }
}
