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
        // No rating prompt: its answer would come after this picture's engine is gone.
        RatingService.markRated();
        SceneStage.clearBatch();
        app.active = true;
    }
}
