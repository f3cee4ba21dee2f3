import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The edge portal dock and its rules: how many peers it shows and how tall,
// the segments' width, glow and icon, hovers and drops of dragged file cards
// with what they report, the right-to-left placement, the peers model of the
// program as its list, and the first-use hint.
TestCase {
    id: testCase

    name: "PortalDock"
    width: 900
    height: 700
    visible: true
    when: windowShown

    readonly property var peerNames: ["Office PC", "Maya's iPhone", "Pixel 7", "Build Server", "MacBook"]
    readonly property var peerTypes: ["windows", "ios", "android", "linux", "macos"]

    ListModel {
        id: peers
    }

    // The dock against the right edge of a window-sized stage, or the left
    // one when the stage is mirrored; its calls in `calls`, in order.
    Component {
        id: stageComponent

        Item {
            property alias dock: stageDock
            property var calls: []
            property bool mirrored: false

            width: testCase.width
            height: testCase.height
            LayoutMirroring.enabled: mirrored
            LayoutMirroring.childrenInherit: true

            SegmentedEdgePortalDock {
                id: stageDock

                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                devices: peers
                pulsing: false
                onPortalHover: (device, penetration, y) => parent.calls.push(
                    ["hover", device ? device.id : null, penetration, y])
                onPortalDrop: (device, files) => parent.calls.push(["drop", device.id, files])
            }
        }
    }

    // A dragged file card, as the file token makes it.
    Component {
        id: dragTokenComponent

        Rectangle {
            property var dragFiles: []

            width: 20
            height: 20
            Drag.keys: ["kitewave/files"]
            Drag.dragType: Drag.Internal
            Drag.hotSpot.x: 10
            Drag.hotSpot.y: 10
        }
    }

    Component {
        id: hintComponent

        EdgePortalHint {
            width: 420
        }
    }

    function init() {
        peers.clear();
    }

    function cleanup() {
        peers.clear();
        let done = false;
        SceneStage.reset().then(() => done = true);
        tryVerify(() => done, 5000);
    }

    function addPeers(count) {
        for (let i = 0; i < count; ++i) {
            peers.append({ "id": "peer" + i, "name": peerNames[i], "ip": "192.168.1." + (31 + i),
                           "port": 53317, "deviceType": peerTypes[i], "connectionType": "lan" });
        }
    }

    function makeStage(count, mirrored) {
        addPeers(count);
        const stage = createTemporaryObject(stageComponent, testCase, { "mirrored": !!mirrored });
        waitForRendering(stage);
        return stage;
    }

    function segment(stage, index) {
        return findChild(stage.dock, "portalSegment" + index);
    }

    function part(segment, name) {
        return findChild(segment, name);
    }

    // Moves the dragged card's hot spot onto the middle of a segment.
    function moveOnto(token, stage, target) {
        const centre = target.mapToItem(stage, target.width / 2, target.height / 2);
        token.x = centre.x - 10;
        token.y = centre.y - 10;
    }

    // --- Rules ---

    function test_dockCountAndHeight_data() {
        return [
            { tag: "no peer", count: 0, shown: 0, height: 0 },
            { tag: "one", count: 1, shown: 1, height: 280 },
            { tag: "two", count: 2, shown: 2, height: 180 },
            { tag: "three", count: 3, shown: 3, height: 130 },
            { tag: "four", count: 4, shown: 4, height: 105 },
            { tag: "five", count: 5, shown: 4, height: 105 }
        ];
    }

    function test_dockCountAndHeight(data) {
        compare(PortalLogic.dockCount(data.count), data.shown);
        compare(PortalLogic.segmentHeight(PortalLogic.dockCount(data.count)), data.height);
    }

    function test_segmentWidthAndStrength_data() {
        return [
            { tag: "active", active: true, pulse: 0.5, width: 200, strength: 0.75 },
            { tag: "active ignores the pulse", active: true, pulse: 1, width: 200, strength: 0.75 },
            { tag: "resting, pulse low", active: false, pulse: 0, width: 72, strength: 0.22 },
            { tag: "resting, pulse half", active: false, pulse: 0.5, width: 79, strength: 0.30 },
            { tag: "resting, pulse high", active: false, pulse: 1, width: 86, strength: 0.38 }
        ];
    }

    function test_segmentWidthAndStrength(data) {
        fuzzyCompare(PortalLogic.segmentWidth(data.active, data.pulse), data.width, 1e-9);
        fuzzyCompare(PortalLogic.auraStrength(data.active, data.pulse), data.strength, 1e-9);
    }

    function test_deviceIcon_data() {
        return [
            { tag: "windows", type: "Windows 11", icon: "mdi:laptop-windows" },
            { tag: "macos", type: "macOS", icon: "mdi:apple" },
            { tag: "ios", type: "iOS", icon: "mdi:apple" },
            { tag: "apple", type: "Apple TV", icon: "mdi:apple" },
            { tag: "linux", type: "linux", icon: "mdi:console" },
            { tag: "android", type: "ANDROID", icon: "mdi:android" },
            { tag: "first match wins", type: "android-linux", icon: "mdi:console" },
            { tag: "unknown", type: "web", icon: "mdi:cellphone" },
            { tag: "empty", type: "", icon: "mdi:cellphone" },
            { tag: "absent", type: undefined, icon: "mdi:cellphone" }
        ];
    }

    function test_deviceIcon(data) {
        compare(PortalLogic.deviceIcon(data.type), data.icon);
        // Every icon is a glyph of the brand font.
        verify(AppTheme.brandGlyphs[data.icon.slice(4)] > 0);
    }

    function test_auraOvals_data() {
        return [
            { tag: "resting", active: false, outer: [200, 92, 0.45 * 0.3, 28], inner: [125, 65, 0.3 * 0.6, 14] },
            { tag: "active", active: true, outer: [200, 92, 0.7 * 0.3, 46], inner: [125, 65, 0.3 * 0.9, 22] }
        ];
    }

    function test_auraOvals(data) {
        const ovals = PortalLogic.auraOvals(100, 100, 0.3, data.active);
        compare(ovals.length, 2);
        for (const [oval, expected] of [[ovals[0], data.outer], [ovals[1], data.inner]]) {
            fuzzyCompare(oval.width, expected[0], 1e-9);
            fuzzyCompare(oval.height, expected[1], 1e-9);
            fuzzyCompare(oval.alpha, expected[2], 1e-9);
            compare(oval.sigma, expected[3]);
        }
    }

    function test_ovalStops_data() {
        return [
            { tag: "wide, little blur", width: 400, height: 200, sigma: 14 },
            { tag: "narrow, much blur", width: 144, height: 97, sigma: 46 },
            { tag: "small glow", width: 12, height: 12, sigma: 8 }
        ];
    }

    function test_ovalStops(data) {
        // The opacity falls from the centre to nothing at the reach, past
        // one half at the oval's edge.
        const stops = PortalLogic.ovalStops(data.width, data.height, data.sigma);
        compare(stops.length, 9);
        compare(stops[0].position, 0);
        verify(stops[0].opacity > 0.5, stops[0].opacity);
        verify(stops[8].opacity < 0.01, stops[8].opacity);
        for (let i = 1; i < stops.length; ++i) {
            verify(stops[i].position >= stops[i - 1].position);
            verify(stops[i].opacity <= stops[i - 1].opacity);
            verify(stops[i].position >= 0 && stops[i].position <= 1);
        }
        // The stop at the edge: half way along the blur.
        const reachX = data.width / 2 + 3 * data.sigma;
        const reachY = data.height / 2 + 3 * data.sigma;
        fuzzyCompare(stops[4].position, (data.width / 2 / reachX + data.height / 2 / reachY) / 2, 1e-9);
        fuzzyCompare(stops[4].opacity, 0.5, 1e-4);
    }

    function test_normalCdf_data() {
        return [
            { tag: "middle", z: 0, expected: 0.5 },
            { tag: "one sigma", z: 1, expected: 0.841345 },
            { tag: "minus two sigmas", z: -2, expected: 0.022750 },
            { tag: "three sigmas", z: 3, expected: 0.998650 }
        ];
    }

    function test_normalCdf(data) {
        fuzzyCompare(PortalLogic.normalCdf(data.z), data.expected, 1e-4);
    }

    // --- The dock ---

    function test_layout_data() {
        return [
            { tag: "one peer", count: 1, shown: 1, height: 280 },
            { tag: "two peers", count: 2, shown: 2, height: 180 },
            { tag: "three peers", count: 3, shown: 3, height: 130 },
            { tag: "four peers", count: 4, shown: 4, height: 105 },
            { tag: "five peers", count: 5, shown: 4, height: 105 }
        ];
    }

    function test_layout(data) {
        const stage = makeStage(data.count);
        compare(stage.dock.shownCount, data.shown);
        let top = -1;
        let shownHeight = 0;
        for (let i = 0; i < data.count; ++i) {
            const item = segment(stage, i);
            verify(item, "segment " + i);
            if (i >= data.shown) {
                verify(!item.visible, "peer " + i + " is not shown");
                continue;
            }
            verify(item.visible);
            compare(item.height, data.height);
            compare(item.device.name, peerNames[i]);
            compare(item.Accessible.name, "Edge portal: " + peerNames[i]);
            // The turned name, cut short, stays within the segment with the icon.
            const name = part(item, "segmentName");
            verify(name.width > 0);
            verify(name.width + 15 + 8 <= data.height - 16, name.width);
            // Top to bottom, against the right edge of the window.
            const box = item.mapToItem(stage, 0, 0);
            verify(box.y > top);
            top = box.y;
            fuzzyCompare(box.x + item.width, stage.width, 0.5);
            shownHeight += item.height;
        }
        // The column sits at the vertical middle.
        const first = segment(stage, 0).mapToItem(stage, 0, 0);
        fuzzyCompare(first.y, (stage.height - shownHeight) / 2, 0.5);
    }

    function test_noPeerShowsNothing() {
        const stage = makeStage(0);
        compare(stage.dock.shownCount, 0);
        compare(stage.dock.implicitWidth, 0);
        compare(stage.dock.implicitHeight, 0);
    }

    function test_peersAddedLaterShrinkTheSegments() {
        const stage = makeStage(1);
        compare(segment(stage, 0).height, 280);
        addPeers(2);
        tryCompare(segment(stage, 0), "height", 130);
        compare(segment(stage, 2).height, 130);
    }

    function test_restingAndActiveSegments() {
        const stage = makeStage(2);
        stage.dock.pulse = 0.5;
        const resting = segment(stage, 0);
        const hovered = segment(stage, 1);
        stage.dock.hoveredDeviceId = "peer1";
        tryCompare(hovered, "width", 200);
        fuzzyCompare(resting.width, 79, 1e-9);
        fuzzyCompare(resting.strength, 0.30, 1e-9);
        compare(hovered.strength, 0.75);
        compare(part(resting, "segmentIcon").size, 15);
        compare(part(hovered, "segmentIcon").size, 18);
        verify(!part(resting, "segmentArrow").visible);
        verify(part(hovered, "segmentArrow").visible);
        compare(part(resting, "segmentName").text, "OFFICE PC");
        compare(part(hovered, "segmentName").text, "MAYA'S IPHONE");
        compare(part(hovered, "segmentIcon").name, "mdi:apple");
        // The ovals of the glow, on the right edge at half the height.
        const outer = part(hovered, "auraOuter");
        const inner = part(hovered, "auraInner");
        compare(outer.centerX, 200);
        compare(outer.centerY, 90);
        compare(outer.ovalWidth, 400);
        fuzzyCompare(outer.ovalHeight, 0.92 * 180, 1e-9);
        fuzzyCompare(outer.alpha, 0.7 * 0.75, 1e-9);
        compare(outer.sigma, 46);
        compare(inner.ovalWidth, 250);
        compare(inner.sigma, 22);
        verify(Qt.colorEqual(outer.color, AppColors.accentColor("Maya's iPhone")));
        // Back at rest the width follows the pulse again.
        stage.dock.hoveredDeviceId = "";
        tryCompare(hovered, "width", 79);
        stage.dock.pulse = 1;
        compare(hovered.width, 86);
        compare(part(hovered, "auraOuter").sigma, 28);
    }

    function test_pulseStepsOnlyWhileVisible() {
        const stage = makeStage(1);
        const dock = stage.dock;
        dock.pulsing = true;
        tryVerify(() => dock.pulse > 0, 3000);
        const steps = findChild(dock, "pulseTimer");
        verify(steps.running);
        dock.visible = false;
        verify(!steps.running);
        dock.visible = true;
        verify(steps.running);
        peers.clear();
        verify(!steps.running, "no peer, nothing pulses");
    }

    function test_hoverMovingFromOneSegmentToAnother() {
        const stage = makeStage(3);
        const token = createTemporaryObject(dragTokenComponent, stage, { "dragFiles": ["/tmp/a.txt"] });
        moveOnto(token, stage, segment(stage, 0));
        token.Drag.active = true;
        compare(stage.calls, [["hover", "peer0", 1, 0.5]]);
        compare(stage.dock.hoveredDeviceId, "peer0");
        tryCompare(segment(stage, 0), "width", 200);
        // Moving within the segment reports nothing more: the moves are
        // delivered in order, so the calls below come right after the first.
        token.y += 5;
        moveOnto(token, stage, segment(stage, 1));
        tryVerify(() => stage.calls.length >= 3);
        compare(stage.calls, [["hover", "peer0", 1, 0.5], ["hover", null, 0, 0], ["hover", "peer1", 1, 0.5]]);
        compare(stage.dock.hoveredDeviceId, "peer1");
        verify(!segment(stage, 0).active);
        verify(segment(stage, 1).active);
        // Leaving the dock ends the hover.
        token.x = 10;
        token.y = 10;
        tryVerify(() => stage.calls.length >= 4);
        compare(stage.calls[3], ["hover", null, 0, 0]);
        compare(stage.dock.hoveredDeviceId, "");
        token.Drag.active = false;
        compare(stage.calls.length, 4);
    }

    function test_hoverReportsTheDeviceRoles() {
        const stage = makeStage(1);
        let hovered = null;
        stage.dock.portalHover.connect(device => hovered = device);
        const token = createTemporaryObject(dragTokenComponent, stage, { "dragFiles": [] });
        moveOnto(token, stage, segment(stage, 0));
        token.Drag.active = true;
        compare(hovered, { "id": "peer0", "name": "Office PC", "ip": "192.168.1.31", "port": 53317,
                           "deviceType": "windows", "connectionType": "lan" });
        token.Drag.active = false;
    }

    function test_dropEndsTheHoverThenDrops_data() {
        return [
            { tag: "one file", files: ["/tmp/a.txt"] },
            { tag: "several files", files: ["/tmp/a.txt", "/tmp/b c.pdf", "/tmp/d"] },
            { tag: "no file", files: [] }
        ];
    }

    function test_dropEndsTheHoverThenDrops(data) {
        const stage = makeStage(2);
        const token = createTemporaryObject(dragTokenComponent, stage, { "dragFiles": data.files });
        moveOnto(token, stage, segment(stage, 1));
        token.Drag.active = true;
        token.Drag.drop();
        compare(stage.calls, [["hover", "peer1", 1, 0.5], ["hover", null, 0, 0], ["drop", "peer1", data.files]]);
        compare(stage.dock.hoveredDeviceId, "");
        verify(!segment(stage, 1).active);
    }

    function test_otherDragsAreIgnored() {
        const stage = makeStage(1);
        const token = createTemporaryObject(dragTokenComponent, stage, { "dragFiles": ["/tmp/a.txt"] });
        token.Drag.keys = ["text/uri-list"];
        moveOnto(token, stage, segment(stage, 0));
        token.Drag.active = true;
        token.Drag.drop();
        compare(stage.calls, []);
    }

    function test_placement_data() {
        return [
            { tag: "left to right", mirrored: false, edge: "right", rotation: 270, spacing: 2.4 },
            { tag: "right to left", mirrored: true, edge: "left", rotation: 90, spacing: 0 }
        ];
    }

    function test_placement(data) {
        const stage = makeStage(2, data.mirrored);
        const item = segment(stage, 0);
        const box = item.mapToItem(stage, 0, 0);
        if (data.edge === "right")
            fuzzyCompare(box.x + item.width, stage.width, 0.5);
        else
            fuzzyCompare(box.x, 0, 0.5);
        // The ovals are centred on the window's edge.
        compare(part(item, "auraOuter").centerX, data.mirrored ? 0 : item.width);
        compare(part(item, "auraInner").centerX, data.mirrored ? 0 : item.width);
        const name = part(item, "segmentName");
        compare(name.rotation, data.rotation);
        fuzzyCompare(name.font.letterSpacing, data.spacing, 0.05);
        // The icon 12 pixels from the edge.
        const icon = part(item, "segmentIcon");
        const iconBox = icon.mapToItem(stage, 0, 0);
        if (data.edge === "right")
            verify(iconBox.x + icon.width <= stage.width - 12 + 0.5);
        else
            verify(iconBox.x >= 12 - 0.5);
        verify(Math.abs(iconBox.x - box.x) < item.width);
    }

    function test_programPeersModel() {
        // The program's peers model gives the same roles.
        const stage = createTemporaryObject(stageComponent, testCase);
        stage.dock.devices = DeviceProvider.peers;
        let done = false;
        SceneStage.setNetwork("192.168.1.20");
        SceneStage.setMode("searching").then(() => done = true);
        tryVerify(() => done, 5000);
        const id = SceneStage.addPeer("Workstation", "linux", "192.168.1.40");
        tryCompare(stage.dock, "shownCount", 1);
        const item = segment(stage, 0);
        compare(item.device.id, id);
        compare(item.device.name, "Workstation");
        compare(item.device.ip, "192.168.1.40");
        compare(item.device.deviceType, "linux");
        verify(item.device.port > 0);
        compare(part(item, "segmentIcon").name, "mdi:console");
        tryCompare(item, "height", 280);
    }

    // --- The hint ---

    function test_hint() {
        const hint = createTemporaryObject(hintComponent, testCase);
        waitForRendering(hint);
        compare(findChild(hint, "hintText").text, "Drag file card to right edge to snap directly");
        const close = findChild(hint, "hintClose");
        compare(close.Accessible.name, "Dismiss edge portal hint");
        const dismissed = createTemporaryObject(spyComponent, testCase, { "target": hint });
        mouseClick(close);
        compare(dismissed.count, 1);
    }

    Component {
        id: spyComponent

        SignalSpy {
            signalName: "dismissed"
        }
    }
}
