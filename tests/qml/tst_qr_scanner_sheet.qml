import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveCameraStage

// The QR scanner sheet: what it shows with and without a camera, the typed
// connection text, and that one opening gives at most one text.
TestCase {
    id: testCase

    name: "QrScannerSheet"
    width: 800
    height: 600
    visible: true
    when: windowShown

    readonly property string payload: "kitewave://192.168.1.20:53318?alts=10.0.0.5&id=3f2a9c1b&name=Office+PC"

    Component {
        id: sheetComponent

        QrScannerSheet {}
    }

    Component {
        id: spyComponent

        SignalSpy {
            signalName: "scanned"
        }
    }

    function findByObjectName(item, name) {
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByObjectName(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function openSheet(sheet) {
        sheet.open();
        tryCompare(sheet, "opened", true);
    }

    // An open sheet without a camera, and a spy on what it gives.
    function openWithoutCamera() {
        CameraStage.unplug();
        const sheet = createTemporaryObject(sheetComponent, testCase);
        const spy = createTemporaryObject(spyComponent, testCase, {target: sheet});
        openSheet(sheet);
        tryCompare(sheet, "cameraState", QrScanner.Unavailable, 5000);
        return {sheet: sheet, spy: spy};
    }

    function typeAndConnect(sheet, text) {
        const field = findByObjectName(sheet.contentItem, "qrConnectionText");
        field.text = text;
        mouseClick(findByObjectName(sheet.contentItem, "qrConnect"));
    }

    function test_shape() {
        CameraStage.showNothing();
        const sheet = createTemporaryObject(sheetComponent, testCase);
        openSheet(sheet);
        compare(sheet.height, Math.round(testCase.height * 0.75));
        compare(sheet.width, testCase.width);
        verify(Qt.colorEqual(sheet.background.children[0].color, "#1A1917"));
        tryCompare(sheet, "cameraState", QrScanner.Live, 5000);
        const frame = findByObjectName(sheet.contentItem, "qrAimFrame");
        verify(frame.visible);
        compare(frame.width, 240);
        compare(frame.height, 240);
        compare(frame.border.width, 3);
        verify(Qt.colorEqual(frame.border.color, "#FFB800"));
        // A webcam reached through OpenCV has no torch to toggle.
        verify(!findByObjectName(sheet.contentItem, "qrToggleFlash").visible);
        verify(!findByObjectName(sheet.contentItem, "qrNoCamera").visible);
    }

    function test_noCameraSaysSoAndOffersTyping() {
        const opened = openWithoutCamera();
        const panel = findByObjectName(opened.sheet.contentItem, "qrNoCamera");
        verify(panel.visible);
        const field = findByObjectName(opened.sheet.contentItem, "qrConnectionText");
        compare(field.Accessible.name, "Connection text");
        compare(findByObjectName(opened.sheet.contentItem, "qrConnect").Accessible.name, "Connect");
        compare(findByObjectName(opened.sheet.contentItem, "qrOpenPicture").Accessible.name,
                "Open picture");
        compare(findByObjectName(opened.sheet.contentItem, "qrScannerClose").Accessible.name, "Close");
        // The field takes the focus, ready for typing.
        tryCompare(field, "activeFocus", true);
    }

    function test_typedTextIsTrimmed_data() {
        return [
            {tag: "address with blanks", typed: "  192.168.1.45  ", expected: "192.168.1.45"},
            {tag: "connection text", typed: "\t" + payload + "\n", expected: payload}
        ];
    }

    function test_typedTextIsTrimmed(data) {
        const opened = openWithoutCamera();
        typeAndConnect(opened.sheet, data.typed);
        compare(opened.spy.count, 1);
        compare(opened.spy.signalArguments[0][0], data.expected);
        // The sheet closes with the text.
        tryCompare(opened.sheet, "visible", false);
    }

    function test_emptyTextDoesNothing_data() {
        return [{tag: "empty", typed: ""}, {tag: "blanks", typed: "   \t "}];
    }

    function test_emptyTextDoesNothing(data) {
        const opened = openWithoutCamera();
        typeAndConnect(opened.sheet, data.typed);
        wait(50);
        compare(opened.spy.count, 0);
        verify(opened.sheet.opened);
    }

    function test_returnKeyConnects() {
        const opened = openWithoutCamera();
        const field = findByObjectName(opened.sheet.contentItem, "qrConnectionText");
        tryCompare(field, "activeFocus", true);
        field.text = " 10.0.0.5 ";
        keyClick(Qt.Key_Return);
        compare(opened.spy.count, 1);
        compare(opened.spy.signalArguments[0][0], "10.0.0.5");
    }

    function test_oneTextPerOpening() {
        const opened = openWithoutCamera();
        // Typed twice before the sheet has gone: one text.
        typeAndConnect(opened.sheet, "10.0.0.5");
        typeAndConnect(opened.sheet, "10.0.0.6");
        compare(opened.spy.count, 1);
        tryCompare(opened.sheet, "visible", false);

        // Opened again: the next text counts.
        openSheet(opened.sheet);
        tryCompare(opened.sheet, "cameraState", QrScanner.Unavailable, 5000);
        compare(findByObjectName(opened.sheet.contentItem, "qrConnectionText").text, "");
        typeAndConnect(opened.sheet, "10.0.0.7");
        compare(opened.spy.count, 2);
        compare(opened.spy.signalArguments[1][0], "10.0.0.7");
    }

    function test_cameraCodeGivesOneTextAndCloses() {
        CameraStage.showCode(payload);
        const sheet = createTemporaryObject(sheetComponent, testCase);
        const spy = createTemporaryObject(spyComponent, testCase, {target: sheet});
        // The code is read at once, possibly before the sheet has finished opening.
        sheet.open();
        tryCompare(spy, "count", 1, 5000);
        compare(spy.signalArguments[0][0], payload);
        tryCompare(sheet, "visible", false);
        // Closed: the camera is off and nothing more comes.
        compare(sheet.cameraState, QrScanner.Off);
        wait(200);
        compare(spy.count, 1);
    }

    function test_closeButtonGivesNothing() {
        CameraStage.showCode(payload, false);
        const sheet = createTemporaryObject(sheetComponent, testCase);
        const spy = createTemporaryObject(spyComponent, testCase, {target: sheet});
        openSheet(sheet);
        tryCompare(sheet, "cameraState", QrScanner.Live, 5000);
        mouseClick(findByObjectName(sheet.contentItem, "qrScannerClose"));
        tryCompare(sheet, "visible", false);
        compare(sheet.cameraState, QrScanner.Off);
        compare(spy.count, 0);
    }
}
