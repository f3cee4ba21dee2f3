import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Kitewave

// The message bar, the manual IP dialog and the connecting sheet.
TestCase {
    id: testCase

    name: "Dialogs"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: barComponent

        MessageBar {}
    }

    Component {
        id: ipDialogComponent

        ManualIpDialog {}
    }

    Component {
        id: connectingComponent

        ConnectingSheet {}
    }

    Component {
        id: sheetComponent

        BottomSheet {
            Rectangle {
                objectName: "sheetBody"
                Layout.fillWidth: true
                implicitHeight: 200
                color: "transparent"
            }
        }
    }

    SignalSpy {
        id: dismissedSpy
    }

    SignalSpy {
        id: actionSpy
    }

    SignalSpy {
        id: connectSpy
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

    function makeBar() {
        const bar = createTemporaryObject(barComponent, testCase);
        dismissedSpy.clear();
        dismissedSpy.target = bar;
        dismissedSpy.signalName = "dismissed";
        actionSpy.clear();
        actionSpy.target = bar;
        actionSpy.signalName = "action";
        return bar;
    }

    // --- Bottom sheet -----------------------------------------------------------

    function openSheet() {
        const sheet = createTemporaryObject(sheetComponent, testCase);
        sheet.open();
        tryCompare(sheet, "opened", true);
        return sheet;
    }

    function test_sheetSitsOnTheBottomEdge() {
        const sheet = openSheet();
        compare(sheet.y + sheet.height, testCase.height);
        compare(sheet.width, 640);
        compare(sheet.x, (testCase.width - 640) / 2);
        verify(find(sheet.background, "sheetHandle").visible);
        // The content fills the width inside the padding.
        compare(find(sheet.contentItem, "sheetBody").width, 640 - 48);
    }

    function test_sheetClosesOnATapOutside_data() {
        return [
            { tag: "above", x: 400, y: 20 },
            { tag: "beside", x: 20, y: 580 },
            { tag: "beside, trailing", x: 780, y: 580 }
        ];
    }

    function test_sheetClosesOnATapOutside(data) {
        const sheet = openSheet();
        mouseClick(testCase, data.x, data.y);
        tryCompare(sheet, "visible", false);
    }

    function test_sheetClosesOnEscape() {
        const sheet = openSheet();
        keyClick(Qt.Key_Escape);
        tryCompare(sheet, "visible", false);
    }

    function test_sheetClosesOnASwipeDown() {
        const sheet = openSheet();
        const body = find(sheet.contentItem, "sheetBody");
        // Window coordinates: the sheet moves under the pointer.
        const start = body.mapToItem(testCase, body.width / 2, 20);
        // A short pull springs back.
        mouseDrag(testCase, start.x, start.y, 0, 40, Qt.LeftButton, Qt.NoModifier, 10);
        tryCompare(sheet, "dragOffset", 0);
        verify(sheet.opened);
        mouseDrag(testCase, start.x, start.y, 0, 180, Qt.LeftButton, Qt.NoModifier, 10);
        tryCompare(sheet, "visible", false);
    }

    function test_undismissibleSheetStays() {
        const sheet = openSheet();
        sheet.dismissible = false;
        const body = find(sheet.contentItem, "sheetBody");
        const start = body.mapToItem(testCase, body.width / 2, 20);
        mouseDrag(testCase, start.x, start.y, 0, 180, Qt.LeftButton, Qt.NoModifier, 10);
        mouseClick(testCase, 400, 20);
        mouseClick(testCase, 20, 580);
        keyClick(Qt.Key_Escape);
        wait(300);
        verify(sheet.opened);
    }

    // --- Message bar ------------------------------------------------------------

    function test_barDefaultsAndAccessibleText() {
        const bar = makeBar();
        compare(bar.showing, false);
        bar.show("Connecting...");
        tryCompare(bar, "opened", true);
        compare(bar.duration, 4000);
        verify(Qt.colorEqual(bar.barColor, bar.defaultColor));
        const label = find(bar.contentItem, "messageBarText");
        compare(label.text, "Connecting...");
        // A Label: read by assistive technology as its text.
        verify(label instanceof Label);
        // A bar that goes away by itself needs neither action nor close button.
        verify(!find(bar.contentItem, "messageBarAction").visible);
        verify(!find(bar.contentItem, "messageBarClose").visible);
        compare(dismissedSpy.count, 0);
    }

    function test_barGoesAwayAfterItsDuration() {
        const bar = makeBar();
        bar.show("Saved", { color: "#159960", duration: 600 });
        verify(Qt.colorEqual(bar.barColor, "#159960"));
        tryCompare(bar, "opened", true);
        tryCompare(bar, "showing", false, 2000);
        tryCompare(bar, "visible", false);
        compare(dismissedSpy.count, 1);
    }

    function test_barWithoutDurationStays() {
        const bar = makeBar();
        bar.show("Stays", { duration: 0 });
        wait(300);
        verify(bar.showing);
        verify(bar.visible);
        compare(dismissedSpy.count, 0);
        const close = find(bar.contentItem, "messageBarClose");
        verify(close.visible);
        compare(close.Accessible.name, "Dismiss");
        mouseClick(close);
        compare(bar.showing, false);
        compare(dismissedSpy.count, 1);
        tryCompare(bar, "visible", false);
    }

    function test_newMessageReplacesTheVisibleOne() {
        const bar = makeBar();
        const first = bar.show("First", { duration: 0 });
        let serialWhenDismissed = -1;
        bar.dismissed.connect(function () {
            serialWhenDismissed = bar.serial;
        });
        const second = bar.show("Second", { duration: 150 });
        verify(second > first);
        // The replaced message is told as dismissed, under its own serial.
        compare(dismissedSpy.count, 1);
        compare(serialWhenDismissed, first);
        compare(bar.text, "Second");
        compare(bar.actionText, "");
        verify(bar.showing);
        // The new message keeps its own duration.
        tryCompare(bar, "showing", false, 2000);
        compare(dismissedSpy.count, 2);
        compare(serialWhenDismissed, second);
    }

    function test_hideTellsOnceAndOnlyWhenShown() {
        const bar = makeBar();
        bar.hide();
        compare(dismissedSpy.count, 0);
        bar.show("Once");
        bar.hide();
        bar.hide();
        compare(dismissedSpy.count, 1);
    }

    function test_actionIsToldThenTheBarGoes() {
        const bar = makeBar();
        bar.show("Could not reach device", { color: "#E04F3E", duration: 0, actionText: "RETRY" });
        tryCompare(bar, "opened", true);
        const button = find(bar.contentItem, "messageBarAction");
        verify(button.visible);
        compare(button.Accessible.name, "RETRY");
        mouseClick(button);
        compare(actionSpy.count, 1);
        compare(bar.showing, false);
        compare(dismissedSpy.count, 1);
    }

    // --- Manual IP dialog -------------------------------------------------------

    function openIpDialog() {
        const dialog = createTemporaryObject(ipDialogComponent, testCase);
        connectSpy.clear();
        connectSpy.target = dialog;
        connectSpy.signalName = "connectRequested";
        dialog.open();
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i) {
            const c = text[i];
            if (c === " ")
                keyClick(Qt.Key_Space);
            else if (c === ".")
                keyClick(Qt.Key_Period);
            else if (c >= "0" && c <= "9")
                keyClick(Qt.Key_0 + (c.charCodeAt(0) - 48));
            else
                keyClick(c);
        }
    }

    function test_ipDialogNamesAndFocus() {
        const dialog = openIpDialog();
        compare(dialog.title, "Connect by IP");
        const field = find(dialog.contentItem, "ipAddressField");
        compare(field.Accessible.name, "IP address");
        compare(field.placeholderText, "e.g. 192.168.1.45");
        tryCompare(field, "activeFocus", true);
        compare(find(dialog.contentItem, "ipCancelButton").Accessible.name, "Cancel");
        compare(find(dialog.contentItem, "ipConnectButton").Accessible.name, "Connect by IP");
    }

    function test_ipDialogConnect_data() {
        return [
            { tag: "empty", typed: "", expected: null },
            { tag: "blanks", typed: "   ", expected: null },
            { tag: "trimmed", typed: "  192.168.1.45 ", expected: "192.168.1.45" },
            { tag: "not checked", typed: "10.0.0", expected: "10.0.0" }
        ];
    }

    function test_ipDialogConnect(data) {
        // By the button and by Enter in the field.
        for (const byEnter of [false, true]) {
            const dialog = openIpDialog();
            const field = find(dialog.contentItem, "ipAddressField");
            tryCompare(field, "activeFocus", true);
            typeText(data.typed);
            compare(field.text, data.typed);
            if (byEnter)
                keyClick(Qt.Key_Return);
            else
                mouseClick(find(dialog.contentItem, "ipConnectButton"));
            tryCompare(dialog, "visible", false);
            if (data.expected === null) {
                compare(connectSpy.count, 0);
            } else {
                compare(connectSpy.count, 1);
                compare(connectSpy.signalArguments[0][0], data.expected);
            }
        }
    }

    function test_ipDialogCancelAsksNothingAndReopensEmpty() {
        const dialog = openIpDialog();
        const field = find(dialog.contentItem, "ipAddressField");
        tryCompare(field, "activeFocus", true);
        typeText("192.168.1.9");
        mouseClick(find(dialog.contentItem, "ipCancelButton"));
        tryCompare(dialog, "visible", false);
        compare(connectSpy.count, 0);
        dialog.open();
        tryCompare(dialog, "opened", true);
        compare(field.text, "");
    }

    // --- Connecting sheet -------------------------------------------------------

    function test_connectingSheet_data() {
        return [
            { tag: "LAN peer", name: "Office PC", direct: false },
            { tag: "direct link", name: "Pixel 7", direct: true }
        ];
    }

    function test_connectingSheet(data) {
        const sheet = createTemporaryObject(connectingComponent, testCase);
        sheet.openFor(data.name, data.direct);
        tryCompare(sheet, "opened", true);
        verify(sheet.height >= 220);
        compare(find(sheet.contentItem, "connectingText").text, "Connecting to " + data.name + "...");
        const directLine = find(sheet.contentItem, "directLinkText");
        compare(directLine.visible, data.direct);
        compare(directLine.text, "Setting up direct Wi-Fi link\u2026 Tap \"Connect\" if Android asks.");
        verify(find(sheet.contentItem, "connectingSpinner").running);

        // Neither a tap outside nor Escape closes it; only the send flow does.
        mouseClick(testCase, 400, 20);
        mouseClick(testCase, 20, 580);
        keyClick(Qt.Key_Escape);
        wait(100);
        verify(sheet.opened);
        verify(sheet.opened);
        sheet.close();
        tryCompare(sheet, "visible", false);
    }
}
