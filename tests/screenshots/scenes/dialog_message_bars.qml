import QtQuick
import Kitewave

// Message bars over the home screen: a default one, a green one and a red one
// with an action, stacked here only to show them together.
KitewaveApp {
    id: scene

    property int captureDelay: 700

    initialRoute: "/home"

    MessageBar {
        id: plain

        y: parent.height - height - 16 - 2 * 96
    }
    MessageBar {
        id: success

        y: parent.height - height - 16 - 96
    }
    MessageBar {
        id: failure
    }

    Component.onCompleted: {
        plain.show("Connecting...", { duration: 2000 });
        success.show("Connected to Office PC! Choose files to send.", { color: "#159960" });
        failure.show("Could not reach device. Ensure Wi-Fi is ON (or re-open QR on receiver if your router isolates Ethernet & Wi-Fi).",
                     { color: "#E04F3E", actionText: "RETRY" });
    }
}
