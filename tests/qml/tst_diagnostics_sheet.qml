import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The network help sheet on the scripted real device state: what opening it
// asks of the device state, how it follows the network while open, the
// address chip, the network checks, the ways it closes, its height, and the
// home screen's pill that opens it.
TestCase {
    id: testCase

    name: "DiagnosticsSheet"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: sheetComponent

        NetworkDiagnosticsSheet {}
    }

    Component {
        id: appComponent

        KitewaveApp {
            width: testCase.width
            height: testCase.height
        }
    }

    // Reads the clipboard back.
    TextEdit {
        id: clipboardReader

        visible: false
    }

    function find(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function part(sheet, name) {
        const found = find(sheet.contentItem, name);
        verify(found, name);
        return found;
    }

    function shown(item) {
        for (let node = item; node; node = node.parent) {
            if (!node.visible)
                return false;
        }
        return true;
    }

    function settle(task) {
        let done = false;
        task.then(() => done = true);
        tryVerify(() => done, 10000);
    }

    function init() {
        SceneStage.setNetwork("");
    }

    function cleanup() {
        tryCompare(NetworkDoctor, "running", false, 10000);
        const overlay = testCase.Overlay.overlay;
        for (let i = 0; overlay && i < overlay.children.length; ++i) {
            const popup = overlay.children[i];
            if (popup.close)
                popup.close();
        }
        settle(SceneStage.reset());
        SceneStage.setNetwork("");
    }

    function openSheet() {
        const sheet = createTemporaryObject(sheetComponent, testCase);
        sheet.show();
        tryCompare(sheet, "opened", true);
        return sheet;
    }

    // Scrolls the sheet's content so that `item` is in view.
    function scrollTo(sheet, item) {
        const scroller = sheet.scroller;
        const top = item.mapToItem(scroller.contentItem, 0, 0).y;
        scroller.contentY = Math.max(0, Math.min(top, scroller.contentHeight - scroller.height));
        const inView = item.mapToItem(scroller, 0, 0).y;
        verify(inView >= 0 && inView + item.height <= scroller.height + 1, "scrolled into view");
    }

    function test_openingForcesANetworkRefresh() {
        SceneStage.setNetwork("192.168.1.5");
        SceneStage.setNetworkBehindCache("10.0.0.7");
        // An ordinary refresh still reads the cached interfaces.
        DeviceProvider.refreshNetworkStatus(false);
        compare(DeviceProvider.localIp, "192.168.1.5");
        const sheet = openSheet();
        tryCompare(DeviceProvider, "localIp", "10.0.0.7");
        compare(part(sheet, "addressText").text, "\u206610.0.0.7\u2069");
    }

    function test_texts() {
        const sheet = openSheet();
        const title = part(sheet, "diagnosticsTitle");
        compare(title.text, "Network Diagnostics");
        compare(part(sheet, "diagnosticsClose").Accessible.name, "Close");
        for (let i = 0; i < 3; ++i) {
            const step = part(sheet, "helpStep" + (i + 1));
            compare(find(step, "helpStepTitle").text, DiagnosticsLogic.helpSteps[i].title);
            compare(find(step, "helpStepText").text, DiagnosticsLogic.helpSteps[i].text);
        }
        const gotIt = part(sheet, "gotItButton");
        compare(gotIt.Accessible.name, "Got It");
        compare(gotIt.height, 48);
        compare(gotIt.width, part(sheet, "networkStatusCard").width);
    }

    // The same sheet, open all along, follows the network.
    function test_followsTheNetworkWhileOpen() {
        const sheet = openSheet();
        const subtitle = part(sheet, "diagnosticsSubtitle");
        const status = part(sheet, "statusText");
        const chip = part(sheet, "addressChip");
        const dot = part(sheet, "statusDot");
        const badgeIcon = part(sheet, "diagnosticsBadgeIcon");

        compare(subtitle.text, "Connect both devices to the same Wi-Fi or Personal Hotspot");
        compare(status.text, "Wi-Fi is Turned Off");
        compare(badgeIcon.name, "wifi_off");
        verify(Qt.colorEqual(dot.color, AppColors.warning));
        verify(!chip.visible);

        SceneStage.setNetwork("192.168.1.23");
        compare(subtitle.text, "Your device is ready to share files");
        compare(status.text, "Wi-Fi Connected");
        compare(badgeIcon.name, "wifi");
        verify(Qt.colorEqual(dot.color, AppColors.success));
        verify(shown(chip));
        compare(chip.Accessible.name, "192.168.1.23");
        compare(part(sheet, "addressText").text, "\u2066192.168.1.23\u2069");

        SceneStage.setNetwork("");
        compare(status.text, "Wi-Fi is Turned Off");
        verify(!chip.visible);
        verify(sheet.opened);
    }

    function test_chipCopiesThePlainAddress() {
        SceneStage.setNetwork("10.1.2.3");
        const sheet = openSheet();
        clipboardReader.text = "";
        mouseClick(part(sheet, "addressChip"));
        clipboardReader.paste();
        compare(clipboardReader.text, "10.1.2.3");
        const bar = sheet.messageBar;
        verify(bar.showing);
        compare(bar.text, "IP address copied!");
        compare(bar.duration, 1000);
        tryCompare(bar, "showing", false, 3000);
        verify(sheet.opened);
    }

    // --- Network checks ---------------------------------------------------------

    readonly property var scriptedChecks: [
        { id: "interfaces", title: "Network interfaces", verdict: "ok",
          summary: "eth0 has 192.168.1.23/24", advice: "", details: ["eth0 192.168.1.23/24 up"] },
        { id: "firewall", title: "Firewall", verdict: "problem",
          summary: "Incoming datagrams on port 53317 are dropped",
          advice: "Allow UDP port 53317 in the firewall.", details: ["nft: udp dport 53317 drop"] },
        { id: "datagrams", title: "Datagrams from peers", verdict: "warning",
          summary: "Nothing heard from other devices yet", advice: "Open Kitewave on the other device.",
          details: [] },
        { id: "route", title: "Route", verdict: "unknown",
          summary: "The routing table could not be read", advice: "", details: [] }
    ]

    // Opens the sheet and lets the checks it starts finish.
    function openSheetAfterChecks() {
        const sheet = openSheet();
        tryCompare(NetworkDoctor, "running", false, 10000);
        return sheet;
    }

    function test_checksRunOnOpening() {
        const sheet = createTemporaryObject(sheetComponent, testCase);
        sheet.show();
        verify(NetworkDoctor.running);
        const busy = part(sheet, "doctorBusy");
        verify(shown(busy));
        verify(busy.running);
        compare(part(sheet, "doctorSummary").text, "Checking your network…");
        verify(!part(sheet, "runChecksAgain").enabled);
        verify(!part(sheet, "copyReport").enabled);

        tryCompare(NetworkDoctor, "running", false, 10000);
        verify(!busy.visible);
        verify(NetworkDoctor.checks.length > 0);
        for (const check of NetworkDoctor.checks) {
            const card = part(sheet, "doctorCheck_" + check.id);
            compare(find(card, "checkTitle").text, check.title);
            compare(find(card, "checkSummary").text, check.summary);
        }
        verify(part(sheet, "runChecksAgain").enabled);
        verify(part(sheet, "copyReport").enabled);
    }

    function test_scriptedChecks() {
        const sheet = openSheetAfterChecks();
        SceneStage.setDoctorReport(scriptedChecks);
        compare(part(sheet, "doctorSummary").text, "1 problem • 1 warning");
        compare(part(sheet, "doctorCheckedAt").text, "Checked at " + Qt.formatTime(new Date(), "HH:mm"));
        const looks = {
            "interfaces": ["check_circle", AppColors.success],
            "firewall": ["error", AppColors.danger],
            "datagrams": ["warning", AppColors.warning],
            "route": ["help", AppColors.textSecondary]
        };
        for (const check of scriptedChecks) {
            const card = part(sheet, "doctorCheck_" + check.id);
            verify(shown(card), check.id);
            compare(find(card, "checkTitle").text, check.title);
            compare(find(card, "checkSummary").text, check.summary);
            const advice = find(card, "checkAdvice");
            compare(advice.text, check.advice);
            compare(advice.visible, check.advice !== "");
            const icon = find(card, "checkVerdictIcon");
            compare(icon.name, looks[check.id][0], check.id);
            verify(Qt.colorEqual(icon.color, looks[check.id][1]), check.id);
            compare(find(card, "checkDetailsToggle").visible, check.details.length > 0);
        }
        // Details stay folded until asked for.
        const firewall = part(sheet, "doctorCheck_firewall");
        const details = find(firewall, "checkDetails");
        verify(!details.visible);
        const toggle = find(firewall, "checkDetailsToggle");
        compare(toggle.Accessible.name, "Show details");
        scrollTo(sheet, toggle);
        mouseClick(toggle);
        verify(shown(details));
        compare(details.text, "nft: udp dport 53317 drop");
        compare(toggle.Accessible.name, "Hide details");
    }

    function test_runChecksAgain() {
        const sheet = openSheetAfterChecks();
        SceneStage.setDoctorReport(scriptedChecks);
        const again = part(sheet, "runChecksAgain");
        compare(again.Accessible.name, "Run checks again");
        scrollTo(sheet, again);
        mouseClick(again);
        verify(NetworkDoctor.running);
        // The last findings stay, faded, while the checks run.
        const card = part(sheet, "doctorCheck_firewall");
        verify(card.faded);
        verify(find(card, "checkContent").opacity < 1);
        tryCompare(NetworkDoctor, "running", false, 10000);
        // The run's own findings replaced the scripted ones.
        verify(NetworkDoctor.checks.length > 0);
        verify(NetworkDoctor.reportText.indexOf("Incoming datagrams on port 53317 are dropped") < 0);
    }

    function test_copyReport() {
        const sheet = openSheetAfterChecks();
        SceneStage.setDoctorReport(scriptedChecks);
        const copy = part(sheet, "copyReport");
        compare(copy.Accessible.name, "Copy report");
        verify(NetworkDoctor.reportText.indexOf("Incoming datagrams on port 53317 are dropped") >= 0);
        scrollTo(sheet, copy);
        clipboardReader.text = "";
        mouseClick(copy);
        clipboardReader.paste();
        compare(clipboardReader.text, NetworkDoctor.reportText);
        compare(sheet.messageBar.text, "Report copied!");
        verify(sheet.messageBar.showing);
    }

    function test_closes_data() {
        return [
            { tag: "Got It", button: "gotItButton", scrolled: true },
            { tag: "close", button: "diagnosticsClose", scrolled: false }
        ];
    }

    function test_closes(data) {
        const sheet = openSheet();
        const button = part(sheet, data.button);
        if (data.scrolled)
            scrollTo(sheet, button);
        mouseClick(button);
        tryCompare(sheet, "visible", false);
    }

    // At most 82 % of the window high, on its bottom edge; what does not fit
    // scrolls.
    function test_heightAndScrolling_data() {
        return [
            { tag: "800 x 600", width: 800, height: 600 },
            { tag: "720 x 520", width: 720, height: 520 },
            { tag: "tall", width: 800, height: 1400 }
        ];
    }

    function test_heightAndScrolling(data) {
        testCase.width = data.width;
        testCase.height = data.height;
        try {
            SceneStage.setNetwork("192.168.1.23");
            const sheet = openSheet();
            tryCompare(sheet, "slide", 1);
            verify(sheet.height <= data.height * 0.82 + 0.5, "height " + sheet.height);
            compare(sheet.y + sheet.height, data.height);
            const scroller = sheet.scroller;
            if (scroller.contentHeight > scroller.height + 1) {
                const gotIt = part(sheet, "gotItButton");
                scrollTo(sheet, gotIt);
                verify(scroller.contentY > 0);
            } else {
                // It fits: the sheet is only as high as its content.
                verify(sheet.height < data.height * 0.82);
            }
        } finally {
            testCase.width = 800;
            testCase.height = 600;
        }
    }

    // The home screen's network pill opens the sheet, which reads the
    // interfaces again.
    function test_pillOpensTheSheet() {
        SceneStage.setNetwork("192.168.1.20");
        const app = createTemporaryObject(appComponent, testCase, { initialRoute: "/home" });
        const screen = app.navigator.currentItem;
        tryCompare(screen, "started", true);
        const pill = find(screen, "networkStatusPill");
        verify(pill);
        SceneStage.setNetworkBehindCache("192.168.1.44");
        const scroll = find(screen, "homeScroll");
        scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height);
        mouseClick(pill);
        const overlay = testCase.Overlay.overlay;
        tryVerify(() => {
            const title = find(overlay, "diagnosticsTitle");
            return title !== null && shown(title);
        });
        tryCompare(DeviceProvider, "localIp", "192.168.1.44");
        compare(find(overlay, "addressText").text, "\u2066192.168.1.44\u2069");
    }
}
