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

    // Once the checks the sheet starts on opening are done: earlier
    // findings, held as if a new run had started.
    Connections {
        target: NetworkDoctor

        function onRunningChanged() {
            if (NetworkDoctor.running)
                return;
            SceneStage.setDoctorReport([
                { id: "interfaces", title: "Network interfaces", verdict: "ok",
                  summary: "Uses eth0 (192.168.1.23)", advice: "", details: [] },
                { id: "route", title: "Default route", verdict: "warning",
                  summary: "No default route",
                  advice: "Datagrams to 255.255.255.255 cannot leave without one.", details: [] }
            ]);
            const section = scene.findChildNamed(sheet.contentItem, "doctorSection");
            section.running = true;
            Qt.callLater(() => {
                const scroller = sheet.scroller;
                scroller.contentY = Math.min(section.mapToItem(scroller.contentItem, 0, 0).y,
                    Math.max(0, scroller.contentHeight - scroller.height));
            });
        }
    }

    function findChildNamed(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChildNamed(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.show();
    }
}
