import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet scrolled to the network checks, one of each
// verdict.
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
                { id: "datagrams", title: "Datagrams from other devices", verdict: "problem",
                  summary: "No datagram heard from another device in the last 45 s",
                  advice: "The router may block traffic between devices (client isolation).",
                  details: ["heard: 0", "listening since 14:02:10"] },
                { id: "discovery-port", title: "Discovery port (UDP 53317)", verdict: "warning",
                  summary: "Shared with syncd (pid 812)",
                  advice: "Close syncd if it is not needed.",
                  details: ["also held by syncd (pid 812)"] },
                { id: "firewall", title: "Firewall", verdict: "unknown",
                  summary: "The firewall rules could not be read", advice: "", details: [] },
                { id: "interfaces", title: "Network interfaces", verdict: "ok",
                  summary: "Uses eth0 (192.168.1.23)", advice: "", details: [] }
            ]);
            Qt.callLater(() => {
                const scroller = sheet.scroller;
                const section = findChildNamed(sheet.contentItem, "doctorSection");
                scroller.contentY = Math.min(section.mapToItem(scroller.contentItem, 0, 0).y,
                    scroller.contentHeight - scroller.height);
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
