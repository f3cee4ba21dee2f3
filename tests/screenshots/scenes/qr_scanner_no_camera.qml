import QtQuick
import Kitewave
import KitewaveCameraStage

// The QR scanner on a machine without a camera: it says so, and offers to
// type the connection text or to open a picture of the code.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    QrScannerSheet {
        id: sheet
    }

    Component.onCompleted: {
        CameraStage.unplug();
        sheet.open();
    }
}
