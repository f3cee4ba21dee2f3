import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The device state's errors in the message bar, and the receiver's QR sheet,
// on the scripted real state objects.
TestCase {
    id: testCase

    name: "DialogsErrors"
    width: 800
    height: 600
    visible: true
    when: windowShown

    readonly property string errorText: "Failed to start receiver service. Please check Wi-Fi and network permissions."

    MessageBar {
        id: bar
    }

    Component {
        id: displayComponent

        ErrorDisplay {
            messageBar: bar
        }
    }

    Component {
        id: qrSheetComponent

        ReceiverQrSheet {
            messageBar: bar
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

    function settle(task) {
        const box = {done: false};
        task.then(function () {
            box.done = true;
        });
        tryVerify(function () {
            return box.done;
        }, 10000);
    }

    function init() {
        SceneStage.setNetwork("");
    }

    function cleanup() {
        bar.hide();
        settle(SceneStage.reset());
        SceneStage.setNetwork("");
    }

    function showError(text) {
        const display = createTemporaryObject(displayComponent, testCase);
        SceneStage.setError(text);
        tryCompare(display, "isErrorSnackVisible", true);
        compare(bar.text, text);
        return display;
    }

    // --- Error display ----------------------------------------------------------

    function test_errorIsShownOnceInARedBarThatStays() {
        const display = showError(errorText);
        verify(bar.showing);
        verify(display.isErrorSnackVisible);
        verify(Qt.colorEqual(bar.barColor, "#E04F3E"));
        compare(bar.duration, 0);
        compare(bar.actionText, "FIX");
        const fix = find(bar.contentItem, "messageBarAction");
        verify(fix.visible);
        verify(Qt.colorEqual(fix.contentItem.color, "#FFFFFF"));
        // Consumed: the state no longer holds it.
        compare(DeviceProvider.errorMessage, "");
        wait(300);
        verify(bar.showing);
    }

    function test_errorWaitsWhileTheScreenIsNotShown() {
        const display = createTemporaryObject(displayComponent, testCase, { active: false });
        SceneStage.setError(errorText);
        wait(100);
        verify(!bar.showing);
        compare(DeviceProvider.errorMessage, errorText);
        display.active = true;
        tryCompare(display, "isErrorSnackVisible", true);
        compare(bar.text, errorText);
        verify(bar.showing);
        compare(DeviceProvider.errorMessage, "");
    }

    function test_errorAlreadySetIsShownWhenTheDisplayStarts() {
        SceneStage.setError(errorText);
        const display = createTemporaryObject(displayComponent, testCase);
        tryCompare(display, "isErrorSnackVisible", true);
        compare(bar.text, errorText);
        verify(bar.showing);
    }

    function test_fixHidesTheBar() {
        const display = showError(errorText);
        tryCompare(bar, "opened", true);
        mouseClick(find(bar.contentItem, "messageBarAction"));
        compare(display.isErrorSnackVisible, false);
        compare(bar.showing, false);
        tryCompare(bar, "visible", false);
    }

    function test_barHidesItselfWhenTheDeviceGainsALanAddress() {
        const display = showError(errorText);
        SceneStage.setNetwork("192.168.1.20");
        tryCompare(bar, "showing", false);
        compare(display.isErrorSnackVisible, false);
    }

    function test_errorShownWithALanAddressStaysUntilDismissed() {
        SceneStage.setNetwork("192.168.1.20");
        const display = showError("Failed to start discovery. Please try again.");
        // The same address again is no gain.
        SceneStage.setNetwork("192.168.1.20");
        wait(200);
        verify(bar.showing);
        verify(display.isErrorSnackVisible);
    }

    function test_newerErrorReplacesTheBar() {
        const display = showError(errorText);
        SceneStage.setError("Failed to start discovery. Please try again.");
        tryCompare(bar, "text", "Failed to start discovery. Please try again.");
        verify(bar.showing);
        verify(display.isErrorSnackVisible);
        compare(bar.actionText, "FIX");
    }

    function test_anotherMessageEndsTheErrorBar() {
        const display = showError(errorText);
        bar.show("Connecting...", { duration: 2000 });
        compare(display.isErrorSnackVisible, false);
        // And that message's action is none of the display's business.
        bar.hide();
        compare(display.isErrorSnackVisible, false);
    }

    // --- Receiver QR sheet ------------------------------------------------------

    function openQrSheet() {
        const sheet = createTemporaryObject(qrSheetComponent, testCase);
        sheet.open();
        tryCompare(sheet, "opened", true);
        return sheet;
    }

    function test_qrSheetTexts() {
        const sheet = openQrSheet();
        compare(find(sheet.contentItem, "qrSheetTitle").text, "Scan to Connect");
        compare(find(sheet.contentItem, "qrSheetSubtitle").text, "Connect directly to " + DeviceProvider.displayName);
        const image = find(sheet.contentItem, "qrImage");
        compare(image.width, 180);
        compare(image.height, 180);
        compare(String(image.source), "image://qr/" + encodeURIComponent(DeviceProvider.receiverQrPayload));
    }

    function test_qrSheetWithoutLanAddressHasNoChip() {
        const sheet = openQrSheet();
        verify(!find(sheet.contentItem, "addressChip").visible);
    }

    function test_qrSheetFollowsTheNetwork() {
        const sheet = openQrSheet();
        const image = find(sheet.contentItem, "qrImage");
        const withoutLan = String(image.source);
        SceneStage.setNetwork("192.168.1.23");
        const chip = find(sheet.contentItem, "addressChip");
        verify(chip.visible);
        compare(find(sheet.contentItem, "addressText").text, "\u2066192.168.1.23\u2069");
        compare(chip.Accessible.name, "192.168.1.23");
        verify(String(image.source) !== withoutLan);
        verify(DeviceProvider.receiverQrPayload.indexOf("192.168.1.23") >= 0);
        SceneStage.setNetwork("");
        verify(!chip.visible);
        compare(String(image.source), withoutLan);
    }

    function test_chipCopiesTheAddressWithoutMarks() {
        SceneStage.setNetwork("10.1.2.3");
        const sheet = openQrSheet();
        mouseClick(find(sheet.contentItem, "addressChip"));
        clipboardReader.text = "";
        clipboardReader.paste();
        compare(clipboardReader.text, "10.1.2.3");
        compare(bar.text, "IP address copied to clipboard!");
        compare(bar.duration, 2000);
        verify(bar.showing);
    }
}
