import QtQuick.Controls

// The reference of the UI benchmark: a window of the desktop program's size
// with nothing in it.
ApplicationWindow {
    width: 1000
    height: 680
    visible: true
    title: "empty"
}
