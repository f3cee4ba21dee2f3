import QtQuick
import "../parts"

// The edge portal dock with five devices found: the first four, 105 pixels high each.
PortalDockScene {
    peers: [["Office PC", "windows"], ["Maya's iPhone", "ios"], ["Pixel 7", "android"], ["Build Server in the Basement Rack", "linux"], ["MacBook", "macos"]]
    hoveredIndex: -1
}
