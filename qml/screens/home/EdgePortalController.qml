import QtQuick
import Kitewave

// The home screen's side of the edge portal. Outgoing: a file card dragged
// onto a dock segment streams its position to that segment's peer (`stream`,
// an EdgePortal), and a drop sends the files with the screen's ordinary send.
// Incoming: the drag messages of a peer become the ghost card's name,
// progress and height. It also decides when the portal hint may show.
QtObject {
    id: controller

    // The screen: its `selectedFiles` and `initiateTransfer(device, files)`.
    property var screen: null
    // The screen's EdgePortal.
    property var stream: null

    // The peer (a map with the peers model's roles) whose dock segment the
    // drag is over; null when none.
    property var portalTargetDevice: null
    // What the last incoming drag message says.
    property string ghostFileName: ""
    property real ghostProgress: 0
    property real ghostY: 0.5
    // The hint may show: the user has neither sent through the portal nor
    // dismissed the hint yet.
    property bool showEdgePortalHint: false

    // An incoming drop keeps the ghost card full for a second.
    readonly property int dropHoldMs: 1000

    property Timer _dropHold: Timer {
        interval: controller.dropHoldMs
        onTriggered: controller._clearGhost()
    }

    Component.onCompleted: showEdgePortalHint = stream ? !stream.hasUsedEdgePortal : false

    function _files() {
        return screen && screen.selectedFiles ? screen.selectedFiles : [];
    }

    function _sameDevice(a, b) {
        if (!a || !b)
            return !a && !b;
        return a.id === b.id;
    }

    // The dock reports the drag over `device`'s segment (null when it left),
    // with its depth and height (both 0 to 1).
    function onPortalHover(device, penetration, y) {
        if (!_sameDevice(device, portalTargetDevice)) {
            if (PortalLogic.streamReaches(portalTargetDevice))
                stream.sendDragCancel();
            portalTargetDevice = device || null;
        }
        const files = _files();
        if (!device || files.length === 0 || !PortalLogic.streamReaches(device))
            return;
        // Not awaited: the first move below is usually dropped, the drag
        // updates that follow reach the peer.
        stream.connectTo(String(device.ip), Number(device.port));
        stream.sendDragMove(FileTokenLogic.fileName(files[0]), y, penetration);
    }

    // A file card moved to `scenePos` in a window of `size`, carrying
    // `fileName` ("" for the first selected file).
    function onDragUpdate(scenePos, size, fileName) {
        const files = _files();
        if (!portalTargetDevice || files.length === 0
                || !PortalLogic.streamReaches(portalTargetDevice))
            return;
        const name = fileName || FileTokenLogic.fileName(files[0]);
        const penetration = PortalLogic.dragPenetration(scenePos.x, size.width);
        if (penetration < 0) {
            stream.sendDragCancel();
            return;
        }
        stream.sendDragMove(name, PortalLogic.dragY(scenePos.y, size.height), penetration);
    }

    // `files` were dropped on `device`'s segment: they go with the ordinary
    // send, exactly these.
    function onPortalDrop(device, files) {
        const dropped = Array.from(files || []);
        if (dropped.length > 0 && PortalLogic.streamReaches(device))
            stream.sendDragDrop(FileTokenLogic.fileName(dropped[0]));
        portalTargetDevice = null;
        showEdgePortalHint = false;
        stream.rememberEdgePortalUsed();
        if (screen)
            screen.initiateTransfer(device, dropped);
    }

    // A drag message of a peer (the map the device state hands on).
    function handleIncomingPortalEvent(message) {
        const type = message ? message.type : undefined;
        if (type === "DRAG_MOVE") {
            ghostFileName = typeof message.fileName === "string" ? message.fileName : "";
            ghostProgress = typeof message.penetration === "number" ? message.penetration : 0;
            ghostY = typeof message.y === "number" ? message.y : 0.5;
        } else if (type === "DRAG_CANCEL") {
            _clearGhost();
        } else if (type === "DRAG_DROP") {
            ghostProgress = 1;
            _dropHold.restart();
        }
    }

    function _clearGhost() {
        ghostFileName = "";
        ghostProgress = 0;
    }

    // The ghost card's name: the incoming drag's, else the preview name of
    // the held incoming air offer (`offer`, a map; empty when none).
    function ghostCardName(offer) {
        if (ghostFileName !== "")
            return ghostFileName;
        return offer && offer.previewName ? String(offer.previewName) : "";
    }

    // The ghost card's progress: the incoming drag's; else, while an air
    // offer is held, `claimProgress` (the claim's fill) or 0.65; else 0.
    function ghostCardProgress(offer, claimProgress) {
        if (ghostFileName !== "")
            return ghostProgress;
        if (offer && offer.token)
            return claimProgress || 0.65;
        return 0;
    }

    // The hint under the file cards: while searching with files, with at
    // least one peer discovered.
    function hintShown(searching, fileCount, deviceCount) {
        return showEdgePortalHint && searching && fileCount > 0 && deviceCount > 0;
    }

    // The hint's close button: it does not come back, in later runs either.
    function dismissHint() {
        showEdgePortalHint = false;
        stream.rememberEdgePortalUsed();
    }
}
