import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet over the home screen with a LAN address: the green
// badge and status, and the address chip.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    NetworkDiagnosticsSheet {
        id: sheet
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.show();
    }
}
