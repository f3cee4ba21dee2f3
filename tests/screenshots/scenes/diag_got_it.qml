import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet scrolled to its end: the network checks, all well,
// the buttons under them and "Got It".
KitewaveApp {
    property int captureDelay: 1500

    initialRoute: "/home"

    NetworkDiagnosticsSheet {
        id: sheet
    }

    // The checks the sheet starts on opening run first; the scripted ones
    // then take their place.
    Connections {
        target: NetworkDoctor

        function onRunningChanged() {
            if (NetworkDoctor.running)
                return;
            SceneStage.setDoctorReport([
                { id: "interfaces", title: "Network interfaces", verdict: "ok",
                  summary: "Uses eth0 (192.168.1.23)", advice: "", details: ["eth0 192.168.1.23/24"] },
                { id: "route", title: "Default route", verdict: "ok",
                  summary: "The default route goes through eth0", advice: "", details: [] },
                { id: "datagrams", title: "Datagrams from other devices", verdict: "ok",
                  summary: "Heard 12 datagrams from 2 devices", advice: "", details: [] }
            ]);
            Qt.callLater(() => {
                sheet.scroller.contentY = Math.max(0, sheet.scroller.contentHeight - sheet.scroller.height);
            });
        }
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.show();
    }
}
