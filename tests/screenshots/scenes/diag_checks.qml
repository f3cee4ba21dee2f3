import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet scrolled to the network checks, one of each
// verdict, with the details of the problem unfolded.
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
                  summary: "Uses eth0 (192.168.1.23)", advice: "",
                  details: ["eth0 192.168.1.23/24", "lo 127.0.0.1/8 (loopback)"] },
                { id: "discovery-port", title: "Discovery port (UDP 53317)", verdict: "warning",
                  summary: "Shared with syncd (pid 812)",
                  advice: "Datagrams may reach the other program instead. Close it if it is not needed.",
                  details: ["also held by syncd (pid 812)"] },
                { id: "datagrams", title: "Datagrams from other devices", verdict: "problem",
                  summary: "No datagram heard from another device in the last 45 s",
                  advice: "Other devices answer on TCP 53318 but stay silent: the router may block traffic between devices (client isolation).",
                  details: ["heard: 0", "listening since 14:02:10"] },
                { id: "firewall", title: "Firewall", verdict: "unknown",
                  summary: "The firewall rules could not be read", advice: "",
                  details: [] }
            ]);
            Qt.callLater(() => {
                const card = findChildNamed(sheet.contentItem, "doctorCheck_datagrams");
                findChildNamed(card, "checkDetailsToggle").clicked();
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
