import QtQuick
import QtTest
import Kitewave

// The home screen's edge portal apart from drawing: the drag band along the
// right edge, what the hover, drag and drop handlers send to the peer and
// which send they start, the ghost card's fields from incoming messages, and
// the hint. The stream is a recorder with EdgePortal's API that connects at
// once (the real element is tested against a real server in C++); what it
// sends while not connected is dropped, as the real one drops it.
TestCase {
    id: testCase

    name: "EdgePortal"
    width: 900
    height: 700
    visible: true
    when: windowShown

    readonly property var peerA: ({ "id": "aaaa", "name": "Desk", "ip": "192.168.1.30",
            "port": 53318, "deviceType": "linux", "connectionType": "lan" })
    readonly property var peerB: ({ "id": "bbbb", "name": "Phone", "ip": "192.168.1.31",
            "port": 53319, "deviceType": "android", "connectionType": "lan" })

    Component {
        id: streamComponent

        QtObject {
            // What reached the peer, one line per message ("<ip> MESSAGE
            // ..."), and the connections started.
            property var sent: []
            property var connects: []
            property string connectedIp: ""
            property bool hasUsedEdgePortal: false
            property int rememberCalls: 0

            function connectTo(ip, port) {
                connects.push(ip + ":" + port);
                if (connectedIp !== "" && connectedIp !== ip)
                    sent.push(connectedIp + " DRAG_CANCEL"); // the replaced socket's end
                connectedIp = ip;
            }
            function _send(line) {
                if (connectedIp !== "")
                    sent.push(connectedIp + " " + line);
            }
            function sendDragMove(fileName, y, penetration) {
                _send("DRAG_MOVE " + fileName + " y=" + y + " p=" + penetration);
            }
            function sendDragCancel() {
                _send("DRAG_CANCEL");
            }
            function sendDragDrop(fileName) {
                _send("DRAG_DROP " + fileName);
            }
            function rememberEdgePortalUsed() {
                rememberCalls += 1;
                hasUsedEdgePortal = true;
            }
        }
    }

    // The screen's part: its selection and the sends it was asked for.
    Component {
        id: screenComponent

        QtObject {
            property var selectedFiles: []
            property var transfers: []

            function initiateTransfer(device, files) {
                transfers.push({ "device": device.id, "files": Array.from(files) });
            }
        }
    }

    ListModel {
        id: dockPeers
    }

    // The real dock handing its hovers and drops to `controller`.
    Component {
        id: dockStageComponent

        Item {
            property alias dock: stageDock
            property var controller: null

            width: testCase.width
            height: testCase.height

            SegmentedEdgePortalDock {
                id: stageDock

                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                devices: dockPeers
                pulsing: false
                onPortalHover: (device, penetration, y) => parent.controller.onPortalHover(device,
                    penetration, y)
                onPortalDrop: (device, files) => parent.controller.onPortalDrop(device, files)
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
        id: controllerComponent

        EdgePortalController {}
    }

    // A controller over a fresh recorder and screen with `files` selected.
    function portal(files, used) {
        const stream = createTemporaryObject(streamComponent, testCase,
            { "hasUsedEdgePortal": used === true });
        const screen = createTemporaryObject(screenComponent, testCase,
            { "selectedFiles": files === undefined ? ["/home/u/report.pdf", "/home/u/b.txt"]
                                                   : files });
        const controller = createTemporaryObject(controllerComponent, testCase,
            { "stream": stream, "screen": screen });
        verify(controller);
        return controller;
    }

    function test_dragPenetration_data() {
        return [
            { tag: "75 px from the edge of 1000", x: 925, width: 1000, penetration: 0.5 },
            { tag: "200 px from the edge", x: 800, width: 1000, penetration: -1 },
            { tag: "just outside the band", x: 849.5, width: 1000, penetration: -1 },
            { tag: "the band's inner side", x: 850, width: 1000, penetration: 0 },
            { tag: "the right edge", x: 1000, width: 1000, penetration: 1 },
            { tag: "beyond the window", x: 1300, width: 1000, penetration: 1 },
            { tag: "a window narrower than the band", x: 0, width: 120, penetration: 0.2 }
        ];
    }

    function test_dragPenetration(data) {
        fuzzyCompare(PortalLogic.dragPenetration(data.x, data.width), data.penetration, 1e-9);
    }

    function test_dragY_data() {
        return [
            { tag: "middle", y: 320, height: 640, result: 0.5 },
            { tag: "above the window", y: -40, height: 640, result: 0 },
            { tag: "below the window", y: 900, height: 640, result: 1 },
            { tag: "top", y: 0, height: 640, result: 0 },
            { tag: "no height", y: 10, height: 0, result: 0.5 }
        ];
    }

    function test_dragY(data) {
        compare(PortalLogic.dragY(data.y, data.height), data.result);
    }

    // Over a segment, the drag streams its depth in the band and its height;
    // outside the band it is cancelled. The card's own name is sent, or the
    // first selected file's when none is given.
    function test_dragUpdates() {
        const controller = portal();
        const size = Qt.size(1000, 640);
        controller.onDragUpdate(Qt.point(925, 320), size, "early.txt");
        compare(controller.stream.sent, [], "nothing before a segment is hovered");

        controller.onPortalHover(peerA, 1, 0.5);
        controller.onDragUpdate(Qt.point(925, 160), size, "b.txt");
        controller.onDragUpdate(Qt.point(800, 160), size, "b.txt");
        controller.onDragUpdate(Qt.point(1100, 900), size, "");
        compare(controller.stream.sent, [
            "192.168.1.30 DRAG_MOVE report.pdf y=0.5 p=1",
            "192.168.1.30 DRAG_MOVE b.txt y=0.25 p=0.5",
            "192.168.1.30 DRAG_CANCEL",
            "192.168.1.30 DRAG_MOVE report.pdf y=1 p=1"
        ]);
    }

    // Moving from segment A to segment B: A's peer hears the cancel, then
    // the stream goes to B.
    function test_hoverChangeReconnects() {
        const controller = portal();
        controller.onPortalHover(peerA, 1, 0.5);
        compare(controller.portalTargetDevice.id, "aaaa");
        controller.onPortalHover(peerB, 1, 0.5);
        compare(controller.portalTargetDevice.id, "bbbb");
        compare(controller.stream.connects, ["192.168.1.30:53318", "192.168.1.31:53319"]);
        compare(controller.stream.sent, [
            "192.168.1.30 DRAG_MOVE report.pdf y=0.5 p=1",
            "192.168.1.30 DRAG_CANCEL",
            "192.168.1.30 DRAG_CANCEL", // the end of A's stream
            "192.168.1.31 DRAG_MOVE report.pdf y=0.5 p=1"
        ]);

        // Leaving B: its peer hears the cancel and the target is cleared.
        controller.onPortalHover(null, 0, 0);
        compare(controller.portalTargetDevice, null);
        compare(controller.stream.sent[4], "192.168.1.31 DRAG_CANCEL");
        compare(controller.stream.sent.length, 5);
    }

    // With nothing selected the segment is the target, but nothing is
    // opened or sent.
    function test_hoverWithoutFiles() {
        const controller = portal([]);
        controller.onPortalHover(peerA, 1, 0.5);
        compare(controller.portalTargetDevice.id, "aaaa");
        controller.onDragUpdate(Qt.point(925, 320), Qt.size(1000, 640), "x.txt");
        compare(controller.stream.connects, []);
        compare(controller.stream.sent, []);
    }

    // A peer the stream cannot reach (no LAN address, or behind a direct
    // link): the segment is the target, nothing is opened or streamed (not
    // even over a stream still open to another peer), and a drop still sends.
    function test_unreachablePeer_data() {
        return [
            { tag: "direct link without address", ip: "", connectionType: "wifi_direct" },
            { tag: "hotspot with an address", ip: "192.168.43.1", connectionType: "hotspot" },
            { tag: "no LAN address", ip: "0.0.0.0", connectionType: "lan" }
        ];
    }

    function test_unreachablePeer(data) {
        const controller = portal();
        const peer = { "id": "cccc", "name": "Tablet", "ip": data.ip, "port": 53318,
            "deviceType": "android", "connectionType": data.connectionType };
        controller.onPortalHover(peerA, 1, 0.5);
        controller.onPortalHover(peer, 1, 0.5);
        compare(controller.portalTargetDevice.id, "cccc");
        controller.onDragUpdate(Qt.point(925, 320), Qt.size(1000, 640), "report.pdf");
        controller.onPortalHover(null, 0, 0);
        controller.onPortalDrop(peer, ["/home/u/b.txt"]);
        compare(controller.stream.connects, ["192.168.1.30:53318"]);
        compare(controller.stream.sent, [
            "192.168.1.30 DRAG_MOVE report.pdf y=0.5 p=1",
            "192.168.1.30 DRAG_CANCEL"
        ]);
        compare(controller.screen.transfers, [{ "device": "cccc", "files": ["/home/u/b.txt"] }]);
    }

    // A drop as the dock reports it (the hover's end, then the drop): the
    // peer sees DRAG_CANCEL then DRAG_DROP with the first dropped file's
    // name, and exactly the dropped files are sent. Every drop stores the
    // flag; the hint goes.
    function test_drop() {
        const controller = portal();
        compare(controller.showEdgePortalHint, true);
        controller.onPortalHover(peerB, 1, 0.5);
        controller.onPortalHover(null, 0, 0);
        controller.onPortalDrop(peerB, ["/home/u/b.txt"]);
        compare(controller.stream.sent, [
            "192.168.1.31 DRAG_MOVE report.pdf y=0.5 p=1",
            "192.168.1.31 DRAG_CANCEL",
            "192.168.1.31 DRAG_DROP b.txt"
        ]);
        compare(controller.portalTargetDevice, null);
        compare(controller.showEdgePortalHint, false);
        compare(controller.stream.rememberCalls, 1);
        compare(controller.screen.transfers, [{ "device": "bbbb", "files": ["/home/u/b.txt"] }]);

        controller.onPortalHover(peerB, 1, 0.5);
        controller.onPortalDrop(peerB, ["/home/u/report.pdf", "/home/u/b.txt"]);
        compare(controller.stream.rememberCalls, 2);
        compare(controller.screen.transfers[1].files, ["/home/u/report.pdf", "/home/u/b.txt"]);
    }

    function test_incoming_data() {
        return [
            { tag: "move", message: { "type": "DRAG_MOVE", "fileName": "a.png",
                    "penetration": 0.75, "y": 0.2 }, name: "a.png", progress: 0.75, y: 0.2 },
            { tag: "move without penetration and y",
              message: { "type": "DRAG_MOVE", "fileName": "a.png" },
              name: "a.png", progress: 0, y: 0.5 },
            { tag: "move without a name", message: { "type": "DRAG_MOVE", "penetration": 0.4,
                    "y": 1 }, name: "", progress: 0.4, y: 1 },
            { tag: "cancel", message: { "type": "DRAG_CANCEL" }, name: "", progress: 0, y: 0.3 },
            { tag: "another type", message: { "type": "WAVE", "fileName": "x" },
              name: "before.txt", progress: 0.6, y: 0.3 },
            { tag: "no type", message: {}, name: "before.txt", progress: 0.6, y: 0.3 }
        ];
    }

    function test_incoming(data) {
        const controller = portal();
        controller.handleIncomingPortalEvent({ "type": "DRAG_MOVE", "fileName": "before.txt",
            "penetration": 0.6, "y": 0.3 });
        controller.handleIncomingPortalEvent(data.message);
        compare(controller.ghostFileName, data.name);
        fuzzyCompare(controller.ghostProgress, data.progress, 1e-6);
        fuzzyCompare(controller.ghostY, data.y, 1e-6);
    }

    // The ghost card shows the incoming drag; without one, the held air
    // offer's preview at the claim's fill or 0.65; else nothing.
    function test_ghostCard_data() {
        const offer = { "token": "t1", "previewName": "holiday.jpg" };
        return [
            { tag: "drag", drag: "a.png", offer: {}, claim: 0, name: "a.png", progress: 0.4 },
            { tag: "drag over an offer", drag: "a.png", offer: offer, claim: 0, name: "a.png",
              progress: 0.4 },
            { tag: "offer", drag: "", offer: offer, claim: 0, name: "holiday.jpg", progress: 0.65 },
            { tag: "offer being claimed", drag: "", offer: offer, claim: 1, name: "holiday.jpg",
              progress: 1 },
            { tag: "neither", drag: "", offer: {}, claim: 0, name: "", progress: 0 }
        ];
    }

    function test_ghostCard(data) {
        const controller = portal();
        if (data.drag !== "")
            controller.handleIncomingPortalEvent({ "type": "DRAG_MOVE", "fileName": data.drag,
                "penetration": 0.4, "y": 0.5 });
        compare(controller.ghostCardName(data.offer), data.name);
        fuzzyCompare(controller.ghostCardProgress(data.offer, data.claim), data.progress, 1e-6);
    }

    // A drop fills the card, which then goes a second later.
    function test_incomingDropClearsLater() {
        const controller = portal();
        controller.handleIncomingPortalEvent({ "type": "DRAG_MOVE", "fileName": "a.png",
            "penetration": 0.8, "y": 0.4 });
        controller.handleIncomingPortalEvent({ "type": "DRAG_DROP", "fileName": "a.png" });
        compare(controller.ghostProgress, 1);
        compare(controller.ghostFileName, "a.png");
        tryCompare(controller, "ghostFileName", "", 3000);
        compare(controller.ghostProgress, 0);
        fuzzyCompare(controller.ghostY, 0.4, 1e-6);
    }

    // The hint: from the stored flag at start, shown only while searching
    // with files and peers; its close button hides it for good.
    function test_hint() {
        compare(portal(undefined, true).showEdgePortalHint, false);
        const controller = portal(undefined, false);
        compare(controller.showEdgePortalHint, true);
        verify(controller.hintShown(true, 2, 1));
        verify(!controller.hintShown(false, 2, 1), "not searching");
        verify(!controller.hintShown(true, 0, 1), "no files");
        verify(!controller.hintShown(true, 2, 0), "no peer");
        controller.dismissHint();
        compare(controller.showEdgePortalHint, false);
        compare(controller.stream.rememberCalls, 1);
        compare(controller.stream.hasUsedEdgePortal, true);
        verify(!controller.hintShown(true, 2, 1));
    }

    // A card dragged over segment A, then B, moved in the band and dropped
    // on B, as the peers see it: A hears its cancel (and its stream's end),
    // B the moves, then DRAG_CANCEL and DRAG_DROP; the dropped file is sent.
    function test_dragOverTheDock() {
        dockPeers.clear();
        dockPeers.append(peerA);
        dockPeers.append(peerB);
        const controller = portal();
        const stage = createTemporaryObject(dockStageComponent, testCase,
            { "controller": controller });
        waitForRendering(stage);
        const token = createTemporaryObject(dragTokenComponent, stage,
            { "dragFiles": ["/home/u/b.txt"] });
        const moveOnto = index => {
            const segment = findChild(stage.dock, "portalSegment" + index);
            const centre = segment.mapToItem(stage, segment.width / 2, segment.height / 2);
            token.x = centre.x - 10;
            token.y = centre.y - 10;
        };
        moveOnto(0);
        token.Drag.active = true;
        tryCompare(stage.dock, "hoveredDeviceId", "aaaa");
        moveOnto(1);
        tryCompare(stage.dock, "hoveredDeviceId", "bbbb");
        controller.onDragUpdate(Qt.point(stage.width - 75, stage.height / 2),
            Qt.size(stage.width, stage.height), "b.txt");
        token.Drag.drop();
        compare(controller.stream.sent, [
            "192.168.1.30 DRAG_MOVE report.pdf y=0.5 p=1",
            "192.168.1.30 DRAG_CANCEL",
            "192.168.1.30 DRAG_CANCEL",
            "192.168.1.31 DRAG_MOVE report.pdf y=0.5 p=1",
            "192.168.1.31 DRAG_MOVE b.txt y=0.5 p=0.5",
            "192.168.1.31 DRAG_CANCEL",
            "192.168.1.31 DRAG_DROP b.txt"
        ]);
        compare(controller.portalTargetDevice, null);
        compare(controller.screen.transfers, [{ "device": "bbbb", "files": ["/home/u/b.txt"] }]);
        dockPeers.clear();
    }
}
