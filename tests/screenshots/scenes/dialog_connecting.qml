import QtQuick
import Kitewave

// The connecting sheet over the home screen, for a peer on the LAN.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    ConnectingSheet {
        id: sheet
    }

    Component.onCompleted: sheet.openFor("Office PC", false)
}
