import QtQuick
import "../parts"

// The edge portal dock with three devices found: three segments 130 pixels high.
PortalDockScene {
    peers: [["Office PC", "windows"], ["Maya's iPhone", "ios"], ["Pixel 7", "android"]]
    hoveredIndex: -1
}
