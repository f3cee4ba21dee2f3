import QtQuick
import "../parts"

// The edge portal dock with four devices found, a file card held over the second segment: it is wide and bright, with an arrow.
PortalDockScene {
    peers: [["Office PC", "windows"], ["Maya's iPhone", "ios"], ["Pixel 7", "android"], ["Build Server", "linux"]]
    hoveredIndex: 1
}
