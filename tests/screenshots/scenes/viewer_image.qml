import QtQuick
import Kitewave
import KitewaveTest

// The media viewer on one picture over the home screen: fitted to the
// window, no counter, no arrows, no share button, the short hint.
Item {
    property int captureDelay: 900

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/home"
        }
    }

    MediaViewerModal {
        id: viewer
    }

    Component.onCompleted: {
        const path = SceneStage.makeLandscape("Sunset over the bay.jpg", 1600, 1000);
        app.active = true;
        viewer.show(FileActions.describeFile(path), {});
    }
}
