import QtQuick
import QtQuick.Controls
import Kitewave

// The radar of the home screen, animating, in a window of the desktop
// program's size.
ApplicationWindow {
    width: 1000
    height: 680
    visible: true
    title: "radar"

    RadarWidget {
        anchors.centerIn: parent
        label: "Searching for devices"
    }
}
