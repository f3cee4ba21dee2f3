import QtQuick
import Kitewave
import KitewaveCameraStage

// The QR scanner over the home screen: the camera shows a phone with a QR
// code, held out of focus, so the scanner is still aiming and has read
// nothing yet.
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    QrScannerSheet {
        id: sheet
    }

    Component.onCompleted: {
        CameraStage.showCode("kitewave://192.168.1.20:53318?id=3f2a9c1b&name=Office+PC", false);
        sheet.open();
    }
}
