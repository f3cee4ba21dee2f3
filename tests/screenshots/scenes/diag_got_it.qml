import QtQuick
import Kitewave
import KitewaveTest

// The network help sheet scrolled to its end: the network checks, all well,
// the details of one unfolded, the buttons under them and "Got It".
KitewaveApp {
    id: scene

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
                  summary: "Uses eth0 (192.168.1.23)", advice: "", details: ["eth0 192.168.1.23/24 (used)", "lo 127.0.0.1/8 (loopback)"] },
                { id: "route", title: "Default route", verdict: "ok",
                  summary: "The default route goes through eth0", advice: "", details: [] },
                { id: "datagrams", title: "Datagrams from other devices", verdict: "ok",
                  summary: "Heard 12 datagrams from 2 devices", advice: "", details: [] }
            ]);
            Qt.callLater(() => {
                const card = scene.findChildNamed(sheet.contentItem, "doctorCheck_interfaces");
                scene.findChildNamed(card, "checkDetailsToggle").clicked();
                scene.scrolledToEnd = true;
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

    property bool scrolledToEnd: false

    // Stays at the end while the content settles.
    Binding {
        target: sheet.scroller
        property: "contentY"
        value: Math.max(0, sheet.scroller.contentHeight - sheet.scroller.height)
        when: scene.scrolledToEnd
    }

    Component.onCompleted: {
        SceneStage.setNetwork("192.168.1.23");
        sheet.show();
    }
}
