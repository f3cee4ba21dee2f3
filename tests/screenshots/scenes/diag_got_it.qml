import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet scrolled to its end: the last help step, the
// network checks and "Got It".
KitewaveApp {
    property int captureDelay: 900

    initialRoute: "/home"

    NetworkDiagnosticsSheet {
        id: sheet

        onOpened: scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.show();
    }
}
