import QtQuick
import Kitewave
import KitewaveTest

// The receiver's QR sheet with a LAN address: the code and the address chip.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    ReceiverQrSheet {
        id: sheet
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.open();
    }
}
