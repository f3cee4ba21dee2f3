import QtQuick
import Kitewave

// The manual IP dialog over the home screen, its field empty with its hint.
KitewaveApp {
    property int captureDelay: 700

    initialRoute: "/home"

    ManualIpDialog {
        id: dialog
    }

    Component.onCompleted: dialog.open()
}
