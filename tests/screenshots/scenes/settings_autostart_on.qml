import QtQuick
import Kitewave
import KitewaveTest

// The settings screen with launch at login on, scrolled to the desktop card.
Item {
    property int captureDelay: 600

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/settings"
        }
    }

    Timer {
        id: scrollLater

        interval: 150
        onTriggered: {
            const screen = app.item.navigator.currentItem;
            const page = screen.flickable;
            const card = screen.desktopCard;
            page.contentY = Math.max(0, Math.min(card.mapToItem(page.contentItem, 0, 0).y - 16,
                                                 page.contentHeight - page.height));
        }
    }

    Component.onCompleted: {
        SceneStage.setLaunchAtLogin("on");
        app.active = true;
        scrollLater.start();
    }
}
