import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet scrolled to the network checks while they run
// again: the spinner, and the last findings faded under it.
KitewaveApp {
    id: scene

    property int captureDelay: 1500

    initialRoute: "/home"

    NetworkDiagnosticsSheet {
        id: sheet
    }

    // Just before the picture: earlier findings, then a new run. The checks
    // the sheet started on opening are done by then.
    Timer {
        interval: scene.captureDelay - 80
        running: true
        onTriggered: {
            SceneStage.setDoctorReport([
                { id: "interfaces", title: "Network interfaces", verdict: "ok",
                  summary: "Uses eth0 (192.168.1.23)", advice: "", details: [] },
                { id: "route", title: "Default route", verdict: "ok",
                  summary: "The default route goes through eth0", advice: "", details: [] }
            ]);
            NetworkDoctor.run();
            sheet.scroller.contentY = Math.max(0, sheet.scroller.contentHeight - sheet.scroller.height);
        }
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.show();
    }
}
