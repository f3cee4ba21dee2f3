import QtQuick
import Kitewave

// Background air tracking for the home screen: keeps the webcam tracker
// running while a hand gesture means something (searching with files picked,
// or receiving; in the foreground, the transfer screen closed) and turns its
// classified frames into hand-off steps. On the sending side a grab stages an
// offer of the picked files and an open hand held in the middle withdraws it;
// on the receiving side an open hand claims the offer another device staged.
// The decisions are AirLogic's; this object holds the state and does the calls.
QtObject {
    id: air

    // The home screen: selectedFiles, isAppInForeground, _life (whether it is
    // still shown) and initiateTransfer(device, files).
    property var screen: null
    // The webcam tracker (an AirGestureTracker): start() and its signal
    // startFinished(started), stop() and its signal stopFinished(), running,
    // signals frame(frame) and streamError(error). The ends of starts and
    // stops come as signals, which never reach a tracker or a scene that is
    // gone meanwhile.
    property var tracker: null
    // The portal stream (an EdgePortal): connectTo(ip, port) and its signal
    // connectFinished(ip, connected), sendDragMove(fileName, y, penetration),
    // sendDragCancel(), sendDragDrop(fileName).
    property var stream: null
    // The device state, the transfer state and the file actions; tests give
    // stand-ins.
    property var device: DeviceProvider
    property var transfer: TransferProvider
    property var fileActions: FileActions
    // The peers: a model with get(row) and rowCount(), or a list of maps.
    property var peers: DeviceProvider.peers
    // The clock, in milliseconds.
    property var now: () => Date.now()

    // The files the current grab took; what an accepted claim sends.
    property var airGrabFiles: []
    // The last classified frame saw a hand.
    property bool isHandVisible: false
    // A start of the tracker is under way.
    property bool isAirTrackingStarting: false
    // The tracker could not be started although it should run; no further
    // attempt until the application is resumed.
    property bool isAirTrackingUnavailable: false
    // When the current grab happened (ms), or null.
    property var airGrabbedAt: null
    // When a receiving device saw a release while it knew no offer, or null.
    property var openHandSeenAt: null
    // The incoming ghost card's progress while a claim is shown (1), else 0.
    property real ghostClaimProgress: 0

    // Frames and errors reach the handlers from the first start on.
    property bool _subscribed: false
    // The start under way finished when tracking was no longer wanted and is
    // being stopped again: it is over once that stop has finished.
    property bool _stoppingAfterStart: false
    // The preview to send once the portal stream to that peer is up; ""
    // for none.
    property string _pendingPreviewName: ""
    property string _pendingPreviewIp: ""

    property Connections _trackerEvents: Connections {
        target: air.tracker
        enabled: air._subscribed

        function onFrame(frame) {
            air.onBackgroundAirFrame(frame);
        }

        function onStreamError(error) {
            console.info("[HomeScreen] Air gesture stream error: " + error);
            if (air._shown() && air.isHandVisible)
                air.isHandVisible = false;
        }
    }

    property Connections _trackerResults: Connections {
        target: air.tracker

        function onStartFinished(started) {
            air._onStartFinished(started);
        }

        function onStopFinished() {
            air._onStopFinished();
        }
    }

    property Connections _streamEvents: Connections {
        target: air.stream
        enabled: air._pendingPreviewName !== ""

        function onConnectFinished(ip, connected) {
            if (connected && ip === air._pendingPreviewIp)
                air.stream.sendDragMove(air._pendingPreviewName, 0.5, 0.65);
            if (ip === air._pendingPreviewIp)
                air._pendingPreviewName = "";
        }
    }

    property Timer _claimShown: Timer {
        interval: 900
        onTriggered: {
            if (air._shown())
                air.ghostClaimProgress = 0;
        }
    }

    function _shown() {
        return !!screen && !!screen._life && screen._life.alive;
    }

    function _selectedFiles() {
        return screen && screen.selectedFiles ? screen.selectedFiles : [];
    }

    function _peerList() {
        if (!peers)
            return [];
        if (Array.isArray(peers))
            return peers;
        const list = [];
        const count = peers.rowCount();
        for (let row = 0; row < count; ++row)
            list.push(peers.get(row));
        return list;
    }

    function shouldRunBackgroundAirTracking() {
        return AirLogic.shouldRunBackgroundAirTracking(!!screen && screen.isAppInForeground,
            transfer.isTransferScreenVisible, device.isDiscovering, _selectedFiles().length,
            device.isAdvertising);
    }

    // After every frame the screen draws, and when the state it depends on
    // changes: claims an offer that came just after an open hand, then starts
    // or stops the tracker as the state asks.
    function syncBackgroundAirTracking() {
        if (device.isAdvertising && AirLogic.holdsOffer(device.activeIncomingAirSession)
                && AirLogic.lateOfferClaims(openHandSeenAt, now())) {
            openHandSeenAt = null;
            console.info("[HomeScreen] Air claim sent (offer came after the open hand)");
            device.claimIncomingAirSession();
        }
        const shouldRun = shouldRunBackgroundAirTracking();
        if (shouldRun && !tracker.running && !isAirTrackingStarting && !isAirTrackingUnavailable)
            startBackgroundAirTracking();
        else if (!shouldRun && (tracker.running || isAirTrackingStarting))
            stopBackgroundAirTracking();
    }

    // Starts the tracker; the rest happens when it has finished
    // (_onStartFinished).
    function startBackgroundAirTracking() {
        if (isAirTrackingStarting || tracker.running)
            return;
        isAirTrackingStarting = true;
        if (!_shown() || !screen.isAppInForeground) {
            isAirTrackingStarting = false;
            return;
        }
        _subscribed = true;
        tracker.start();
    }

    function _onStartFinished(started) {
        const wanted = _shown() && shouldRunBackgroundAirTracking();
        if (!_shown() || (started && !wanted)) {
            // The screen went away or no longer needs the camera meanwhile:
            // let go of it; the start is over once it is released.
            _stoppingAfterStart = true;
            tracker.stop();
            return;
        }
        if (!started && wanted) {
            console.info("[HomeScreen] Air tracking unavailable: no camera could be opened");
            isAirTrackingUnavailable = true;
        } else if (started) {
            console.info("[HomeScreen] Air tracking started");
        }
        isAirTrackingStarting = false;
    }

    // Stops the tracker, a start under way included; the hand indicator goes
    // off once the camera is released.
    function stopBackgroundAirTracking() {
        if (!tracker.running && !isAirTrackingStarting) {
            _clearHand();
            return;
        }
        tracker.stop();
    }

    function _onStopFinished() {
        if (_stoppingAfterStart) {
            _stoppingAfterStart = false;
            isAirTrackingStarting = false;
        }
        console.info("[HomeScreen] Air tracking stopped");
        _clearHand();
    }

    function _clearHand() {
        if (_shown() && isHandVisible)
            isHandVisible = false;
    }

    // One classified frame of the tracker.
    function onBackgroundAirFrame(frame) {
        if (!_shown())
            return;
        if (frame.handDetected !== isHandVisible)
            isHandVisible = frame.handDetected;
        const staged = !!device.outgoingAirToken;
        if (device.isDiscovering && _selectedFiles().length > 0) {
            if (frame.action === "grab" && !staged)
                _grab();
            else if (frame.action === "release" && staged
                     && AirLogic.withdrawAllowed(frame, airGrabbedAt, now()))
                _withdrawByHand();
            return;
        }
        if (!device.isAdvertising)
            return;
        if (AirLogic.holdsOffer(device.activeIncomingAirSession)) {
            if (AirLogic.claimTriggered(frame))
                _claim();
        } else if (frame.action === "release") {
            openHandSeenAt = now();
        }
    }

    // A grab: offer a copy of the picked files, and show the receiver a
    // preview of them on its ghost card.
    function _grab() {
        airGrabbedAt = now();
        airGrabFiles = Array.from(_selectedFiles());
        let totalBytes = 0;
        for (const path of airGrabFiles) {
            const size = fileActions.fileSize(path);
            if (size >= 0)
                totalBytes += size;
        }
        const previewName = AirLogic.previewName(airGrabFiles);
        console.info("[HomeScreen] Air grab staged: " + previewName + " (" + airGrabFiles.length
            + (airGrabFiles.length === 1 ? " file)" : " files)"));
        device.stageAirGrab(airGrabFiles.length, previewName, totalBytes);
        const peer = PortalLogic.previewPeer(_peerList());
        if (peer && stream) {
            _pendingPreviewName = previewName;
            _pendingPreviewIp = String(peer.ip);
            stream.connectTo(peer.ip, peer.port);
        }
    }

    function _withdrawByHand() {
        console.info("[HomeScreen] Air grab withdrawn by an open hand");
        withdraw();
    }

    // Forgets the grab; a staged offer is withdrawn and the portal preview
    // cancelled. Also what the screen's clear-all and remove-file do.
    function withdraw() {
        airGrabbedAt = null;
        airGrabFiles = [];
        _pendingPreviewName = "";
        if (!device.outgoingAirToken)
            return;
        device.cancelAirGrab();
        if (stream)
            stream.sendDragCancel();
    }

    function _claim() {
        openHandSeenAt = null;
        ghostClaimProgress = 1;
        console.info("[HomeScreen] Air claim sent");
        device.claimIncomingAirSession();
        _claimShown.restart();
    }

    // Another device claimed this device's offer: send it the grabbed files
    // (the picked ones when the grab kept none), as a drop on its device item
    // would.
    function onAirGrabClaimed(claimer, token) {
        if (!_shown())
            return;
        const files = Array.from(airGrabFiles.length > 0 ? airGrabFiles : _selectedFiles());
        airGrabFiles = [];
        airGrabbedAt = null;
        // A preview still waiting for its stream would come after the drop.
        _pendingPreviewName = "";
        if (files.length === 0)
            return;
        console.info("[HomeScreen] Air claim accepted by " + claimer.name + ": sending "
            + files.length + (files.length === 1 ? " file" : " files"));
        const first = String(files[0]);
        if (stream)
            stream.sendDragDrop(first.substring(first.lastIndexOf("/") + 1));
        screen.initiateTransfer(claimer, files);
    }
}
