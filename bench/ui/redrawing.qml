import QtQuick
import QtQuick.Controls

// The second reference of the UI benchmark: an empty window of the desktop
// program's size that draws a new frame all the time (one small square
// fades), which is what any animation costs before drawing anything.
ApplicationWindow {
    width: 1000
    height: 680
    visible: true
    title: "redrawing"

    Rectangle {
        width: 4
        height: 4
        color: "black"

        NumberAnimation on opacity {
            from: 0
            to: 1
            duration: 2200
            loops: Animation.Infinite
        }
    }
}
