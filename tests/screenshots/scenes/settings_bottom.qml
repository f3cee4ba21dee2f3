import QtQuick
import Kitewave

// The settings screen scrolled to its end: the desktop card, the companion
// app (not installed: a desktop cannot find it), the rating card and the
// version line.
KitewaveApp {
    id: app

    property int captureDelay: 600

    initialRoute: "/settings"

    Timer {
        interval: 150
        running: true
        onTriggered: {
            const page = app.navigator.currentItem.flickable;
            page.contentY = Math.max(0, page.contentHeight - page.height);
        }
    }
}
