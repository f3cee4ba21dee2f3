import QtQuick
import Kitewave

// The frame with the home screen on top, at rest (not receiving, not searching).
KitewaveApp {
    initialRoute: "/home"
}
