import QtQuick
import Kitewave

// The connecting sheet for a direct Wi-Fi peer: the second line about the
// system's prompt.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    ConnectingSheet {
        id: sheet
    }

    Component.onCompleted: sheet.openFor("Pixel 7", true)
}
