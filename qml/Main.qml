import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 1000
    height: 680
    title: "Kitewave - Fast Nearby File Share"
    color: "#f4f6fb"

    Text {
        anchors.centerIn: parent
        text: "Kitewave"
        font.pixelSize: 32
        color: "#1f2a44"
    }
}
