import QtQuick
import Kitewave

// The frame as it starts: the splash screen, captured before it hands over.
KitewaveApp {
    property int captureDelay: 250
}
