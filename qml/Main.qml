import QtQuick
import QtQuick.Controls
import Kitewave

// The main window. It starts hidden: the tray and window service shows, hides
// and centres it.
ApplicationWindow {
    id: window

    title: "Kitewave - Fast Nearby File Share"
    width: 1000
    height: 680
    minimumWidth: 720
    minimumHeight: 520
    visible: false
    color: AppTheme.pageBackground

    KitewaveApp {
        anchors.fill: parent
    }
}
