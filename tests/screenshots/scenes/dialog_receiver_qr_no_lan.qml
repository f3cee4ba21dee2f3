import QtQuick
import Kitewave
import KitewaveTest

// The receiver's QR sheet without a LAN address: the code alone, no chip.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    ReceiverQrSheet {
        id: sheet
    }

    Component.onCompleted: {
        SceneStage.setNetwork("");
        sheet.open();
    }
}
