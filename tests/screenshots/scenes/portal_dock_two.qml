import QtQuick
import "../parts"

// The edge portal dock with two devices found: two segments 180 pixels high.
PortalDockScene {
    peers: [["Office PC", "windows"], ["Maya's iPhone", "ios"]]
    hoveredIndex: -1
}
