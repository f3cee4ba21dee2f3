import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet without a LAN address: the amber Wi-Fi-off badge,
// "Wi-Fi is Turned Off" and no address chip.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    NetworkDiagnosticsSheet {
        id: sheet
    }

    Component.onCompleted: {
        SceneStage.setNetwork("");
        sheet.show();
    }
}
