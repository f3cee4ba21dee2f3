import QtQuick
import "../parts"

// The edge portal dock with one device found: one segment 280 pixels high.
PortalDockScene {
    peers: [["Workstation", "linux"]]
    hoveredIndex: -1
}
