import QtQuick
import QtTest
import Kitewave
import KitewaveTest

// The network help's texts: the pill's label, the sheet's title, subtitle and
// status line, and when the address chip shows, with and without a LAN
// address; then how the network checks read.
TestCase {
    name: "DiagnosticsLogic"

    readonly property var table: ({
        "networkWifiConnected": "Wi-Fi Connected",
        "networkNoWifi": "No Wi-Fi (Tap for help)",
        "networkDiagnosticsTitle": "Network Diagnostics"
    })

    function cleanup() {
        SceneStage.setNetwork("");
    }

    // Every text the pill and the sheet show for one state of the device.
    function texts(connected, receiving, nearby, localIp, table) {
        return {
            "pill": HomeLogic.pillLabel(connected, receiving, nearby, table),
            "title": DiagnosticsLogic.title(table),
            "subtitle": DiagnosticsLogic.subtitle(connected),
            "status": DiagnosticsLogic.statusText(connected, table),
            "chip": DiagnosticsLogic.showsAddressChip(connected, localIp)
        };
    }

    function test_texts_data() {
        const connected = {
            "title": "Network Diagnostics",
            "subtitle": "Your device is ready to share files",
            "status": "Wi-Fi Connected"
        };
        const offline = {
            "title": "Network Diagnostics",
            "subtitle": "Connect both devices to the same Wi-Fi or Personal Hotspot",
            "status": "Wi-Fi is Turned Off",
            "chip": false
        };
        return [
            { tag: "LAN, nobody nearby", lan: true, receiving: false, nearby: 0, ip: "192.168.1.20",
              expected: Object.assign({ "pill": "Wi-Fi Connected", "chip": true }, connected) },
            { tag: "LAN, three nearby", lan: true, receiving: false, nearby: 3, ip: "192.168.1.20",
              expected: Object.assign({ "pill": "Wi-Fi Connected \u2022 3 nearby", "chip": true }, connected) },
            { tag: "receiving never counts", lan: true, receiving: true, nearby: 3, ip: "10.0.0.4",
              expected: Object.assign({ "pill": "Wi-Fi Connected", "chip": true }, connected) },
            { tag: "LAN, address not known yet", lan: true, receiving: false, nearby: 0, ip: "",
              expected: Object.assign({ "pill": "Wi-Fi Connected", "chip": false }, connected) },
            { tag: "no LAN", lan: false, receiving: false, nearby: 2, ip: "",
              expected: Object.assign({ "pill": "No Wi-Fi (Tap for help)" }, offline) },
            { tag: "no LAN, an address held anyway", lan: false, receiving: false, nearby: 0, ip: "192.168.1.20",
              expected: Object.assign({ "pill": "No Wi-Fi (Tap for help)" }, offline) },
            { tag: "no LAN, 0.0.0.0", lan: false, receiving: true, nearby: 0, ip: "0.0.0.0",
              expected: Object.assign({ "pill": "No Wi-Fi (Tap for help)" }, offline) },
            { tag: "no LAN, address missing", lan: false, receiving: false, nearby: 0, ip: undefined,
              expected: Object.assign({ "pill": "No Wi-Fi (Tap for help)" }, offline) }
        ];
    }

    function test_texts(data) {
        compare(texts(data.lan, data.receiving, data.nearby, data.ip, table), data.expected);
    }

    function test_fallbacksWithoutATable() {
        compare(texts(true, false, 1, "192.168.1.20", {}), {
            "pill": "Wi-Fi Connected \u2022 1 nearby",
            "title": "Connection Help",
            "subtitle": "Your device is ready to share files",
            "status": "Wi-Fi Connected",
            "chip": true
        });
        compare(texts(false, false, 0, "", undefined).title, "Connection Help");
        compare(texts(false, false, 0, "", {}).pill, "No Wi-Fi");
    }

    // The device state's own rule decides "connected": "0.0.0.0" and no
    // address are not a LAN.
    function test_deviceStateDecidesConnected_data() {
        return [
            { tag: "a LAN address", ip: "192.168.1.20", lan: true, chip: true },
            { tag: "0.0.0.0", ip: "0.0.0.0", lan: false, chip: false },
            { tag: "none", ip: "", lan: false, chip: false }
        ];
    }

    function test_deviceStateDecidesConnected(data) {
        SceneStage.setNetwork(data.ip);
        compare(DeviceProvider.hasLanIp, data.lan);
        compare(DiagnosticsLogic.showsAddressChip(DeviceProvider.hasLanIp, DeviceProvider.localIp), data.chip);
        compare(DiagnosticsLogic.statusText(DeviceProvider.hasLanIp, table),
                data.lan ? "Wi-Fi Connected" : "Wi-Fi is Turned Off");
    }

    function test_helpSteps() {
        compare(DiagnosticsLogic.helpSteps.map(step => step.icon),
                ["wifi_tethering", "swap_horiz", "qr_code_scanner"]);
        compare(DiagnosticsLogic.helpSteps.map(step => step.title), [
            "1. Connect via Wi-Fi or Personal Hotspot",
            "2. Open Send & Receive",
            "3. Or connect with QR / IP"
        ]);
        compare(DiagnosticsLogic.helpSteps.map(step => step.text), [
            "Use the same Wi-Fi network, or turn on Personal Hotspot on one phone and connect the other phone's Wi-Fi to it.",
            "Tap Receive on one device and Send on the other \u2014 they will link automatically once on the same Hotspot or Wi-Fi.",
            "Tap QR Code on the receiver and scan it from the sender, or enter the receiver IP manually."
        ]);
    }

    // --- Network checks ---------------------------------------------------------

    function test_verdictLook_data() {
        return [
            { tag: "ok", verdict: "ok", icon: "check_circle", tone: "success", name: "OK" },
            { tag: "warning", verdict: "warning", icon: "warning", tone: "warning", name: "Warning" },
            { tag: "problem", verdict: "problem", icon: "error", tone: "danger", name: "Problem" },
            { tag: "unknown", verdict: "unknown", icon: "help", tone: "", name: "Unknown" },
            { tag: "a verdict not known here", verdict: "maybe", icon: "help", tone: "", name: "Unknown" },
            { tag: "none", verdict: undefined, icon: "help", tone: "", name: "Unknown" }
        ];
    }

    function test_verdictLook(data) {
        const look = DiagnosticsLogic.verdictLook(data.verdict);
        compare([look.icon, look.tone, look.name], [data.icon, data.tone, data.name]);
    }

    function test_detailsText() {
        compare(DiagnosticsLogic.detailsText(["eth0 192.168.1.20/24", "wlan0 down"]),
                "eth0 192.168.1.20/24\nwlan0 down");
        compare(DiagnosticsLogic.detailsText([]), "");
        compare(DiagnosticsLogic.detailsText(undefined), "");
        compare(DiagnosticsLogic.detailsText("one line"), "one line");
    }

    function test_checksSummary_data() {
        const check = verdict => ({ "id": verdict, "verdict": verdict });
        return [
            { tag: "running", running: true, checks: [check("problem")], expected: "Checking your network\u2026" },
            { tag: "none yet", running: false, checks: [], expected: "No checks run yet" },
            { tag: "all ok", running: false, checks: [check("ok"), check("ok")], expected: "All checks passed" },
            { tag: "ok and unknown", running: false, checks: [check("ok"), check("unknown")],
              expected: "No problem found" },
            { tag: "one of each", running: false,
              checks: [check("ok"), check("warning"), check("problem"), check("unknown")],
              expected: "1 problem \u2022 1 warning" },
            { tag: "plurals", running: false,
              checks: [check("problem"), check("problem"), check("warning"), check("warning")],
              expected: "2 problems \u2022 2 warnings" },
            { tag: "warnings only", running: false, checks: [check("warning"), check("ok")],
              expected: "1 warning" }
        ];
    }

    function test_checksSummary(data) {
        compare(DiagnosticsLogic.checksSummary(data.running, data.checks), data.expected);
    }

    function test_checkedAtText() {
        compare(DiagnosticsLogic.checkedAtText(new Date(2026, 11, 17, 9, 5, 30)), "Checked at 09:05");
        compare(DiagnosticsLogic.checkedAtText(new Date(NaN)), "");
        compare(DiagnosticsLogic.checkedAtText(undefined), "");
    }
}
