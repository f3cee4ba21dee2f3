import QtQuick
import Kitewave
import KitewaveTest

// A device state error over the home screen: the red bar that stays, with FIX.
KitewaveApp {
    property int captureDelay: 700

    initialRoute: "/home"

    MessageBar {
        id: bar
    }

    ErrorDisplay {
        messageBar: bar
    }

    Component.onCompleted: {
        SceneStage.setNetwork("");
        SceneStage.setError("Failed to start receiver service. Please check Wi-Fi and network permissions.");
    }
}
