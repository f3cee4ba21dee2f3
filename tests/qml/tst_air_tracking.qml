import QtQuick
import QtTest
import Kitewave

// Background air tracking on the home screen, with stand-ins for the device
// state, the webcam tracker and the portal stream, the real FileActions, and
// a clock the tests move: when the tracker runs, how starts and stops guard
// each other, and what each classified frame does on the sending and the
// receiving side.
TestCase {
    id: testCase

    name: "AirTracking"

    Component {
        id: rigComponent

        Item {
            id: rig

            property real clock: 1000000
            readonly property alias air: tracking
            readonly property alias device: deviceStub
            readonly property alias tracker: trackerStub
            readonly property alias stream: streamStub
            readonly property alias screen: screenStub
            readonly property alias transfer: transferStub

            QtObject {
                id: screenStub

                property var selectedFiles: []
                property bool isAppInForeground: true
                property var _life: ({ "alive": true })
                property var transfers: []

                function initiateTransfer(device, files) {
                    transfers.push({ "device": device, "files": files });
                }
            }

            QtObject {
                id: transferStub

                property bool isTransferScreenVisible: false
            }

            QtObject {
                id: deviceStub

                property bool isDiscovering: false
                property bool isAdvertising: false
                property string outgoingAirToken: ""
                property var activeIncomingAirSession: ({})
                property var staged: []
                property int cancels: 0
                property int claims: 0

                function stageAirGrab(count, previewName, totalBytes) {
                    staged.push({ "count": count, "previewName": previewName, "totalBytes": totalBytes });
                    outgoingAirToken = "token-" + staged.length;
                    return { "then": () => {} };
                }
                function cancelAirGrab() {
                    cancels += 1;
                    outgoingAirToken = "";
                }
                function claimIncomingAirSession() {
                    claims += 1;
                    return { "then": () => {} };
                }
            }

            // Starts finish when the test says so; stops at once, or when the
            // test says so while holdStops is set.
            QtObject {
                id: trackerStub

                signal frame(var frame)
                signal streamError(string error)
                signal startFinished(bool started)
                signal stopFinished()

                property bool running: false
                property int starts: 0
                property int stops: 0
                property int startsUnderWay: 0
                property bool holdStops: false
                property int stopsUnderWay: 0

                function start() {
                    starts += 1;
                    startsUnderWay += 1;
                }
                function stop() {
                    stops += 1;
                    running = false;
                    stopsUnderWay += 1;
                    if (!holdStops)
                        stopFinishes();
                }
                function startFinishes(started) {
                    testCase.verify(startsUnderWay > 0, "no start under way");
                    startsUnderWay -= 1;
                    running = started;
                    startFinished(started);
                }
                function stopFinishes() {
                    testCase.verify(stopsUnderWay > 0, "no stop under way");
                    stopsUnderWay -= 1;
                    stopFinished();
                }
            }

            QtObject {
                id: streamStub

                signal connectFinished(string ip, bool connected)

                property var calls: []

                function connectTo(ip, port) {
                    calls.push(["connectTo", ip, port]);
                }
                function sendDragMove(fileName, y, penetration) {
                    calls.push(["sendDragMove", fileName, y, penetration]);
                }
                function sendDragCancel() {
                    calls.push(["sendDragCancel"]);
                }
                function sendDragDrop(fileName) {
                    calls.push(["sendDragDrop", fileName]);
                }
            }

            BackgroundAirTracking {
                id: tracking

                screen: screenStub
                tracker: trackerStub
                stream: streamStub
                device: deviceStub
                transfer: transferStub
                peers: [
                    { "id": "direct", "name": "Hotspot", "ip": "", "port": 53318,
                      "deviceType": "android", "connectionType": "hotspot" },
                    { "id": "lan", "name": "Laptop", "ip": "10.0.0.7", "port": 53320,
                      "deviceType": "linux", "connectionType": "lan" }
                ]
                now: () => rig.clock
            }
        }
    }

    function makeRig() {
        return createTemporaryObject(rigComponent, testCase);
    }

    function frame(fields) {
        return Object.assign({ "handDetected": true, "posture": "none", "openness": 0,
                               "centerX": 0.5, "centerY": 0.5, "action": "" }, fields);
    }

    // Searching with `files` picked.
    function sendingRig(files) {
        const rig = makeRig();
        rig.screen.selectedFiles = files;
        rig.device.isDiscovering = true;
        return rig;
    }

    // Receiving, with an offer held when `offer` is set.
    function receivingRig(offer) {
        const rig = makeRig();
        rig.device.isAdvertising = true;
        if (offer)
            rig.device.activeIncomingAirSession = { "token": "offer-1", "previewName": "beach.jpg" };
        return rig;
    }

    // --- When tracking runs -------------------------------------------------

    function test_shouldRun_data() {
        return [
            { tag: "searching with files", fg: true, transfer: false, disc: true, count: 2, adv: false, run: true },
            { tag: "searching without files", fg: true, transfer: false, disc: true, count: 0, adv: false, run: false },
            { tag: "receiving", fg: true, transfer: false, disc: false, count: 0, adv: true, run: true },
            { tag: "receiving with files picked", fg: true, transfer: false, disc: false, count: 1, adv: true, run: true },
            { tag: "ready", fg: true, transfer: false, disc: false, count: 3, adv: false, run: false },
            { tag: "background, searching with files", fg: false, transfer: false, disc: true, count: 1, adv: false, run: false },
            { tag: "background, receiving", fg: false, transfer: false, disc: false, count: 0, adv: true, run: false },
            { tag: "transfer screen, searching with files", fg: true, transfer: true, disc: true, count: 1, adv: false, run: false },
            { tag: "transfer screen, receiving", fg: true, transfer: true, disc: false, count: 0, adv: true, run: false }
        ];
    }

    // The rule, and a sync on a screen in that state starts the tracker
    // exactly when it holds.
    function test_shouldRun(data) {
        compare(AirLogic.shouldRunBackgroundAirTracking(data.fg, data.transfer, data.disc,
                                                        data.count, data.adv), data.run);
        const rig = makeRig();
        rig.screen.isAppInForeground = data.fg;
        rig.transfer.isTransferScreenVisible = data.transfer;
        rig.device.isDiscovering = data.disc;
        rig.device.isAdvertising = data.adv;
        rig.screen.selectedFiles = Array(data.count).fill("/tmp/f");
        compare(rig.air.shouldRunBackgroundAirTracking(), data.run);
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, data.run ? 1 : 0);
        compare(rig.air.isAirTrackingStarting, data.run);
    }

    // --- Starting and stopping ----------------------------------------------

    // One start at a time; once it runs, syncs leave it alone until the state
    // says stop, which stops it and turns the hand indicator off.
    function test_startThenStop() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 1);
        rig.tracker.startFinishes(true);
        verify(!rig.air.isAirTrackingStarting);
        verify(!rig.air.isAirTrackingUnavailable);
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 1);
        compare(rig.tracker.stops, 0);

        rig.tracker.frame(frame({ "posture": "open", "openness": 0.5 }));
        verify(rig.air.isHandVisible);
        rig.transfer.isTransferScreenVisible = true;
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.stops, 1);
        verify(!rig.air.isHandVisible);

        // Closed again: the next frame drawn starts it again.
        rig.transfer.isTransferScreenVisible = false;
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 2);
    }

    // A start that finishes after the screen stopped needing tracking is
    // stopped again at once.
    function test_startFinishesTooLate() {
        const rig = sendingRig(["/tmp/a"]);
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 1);
        rig.device.isDiscovering = false;
        rig.tracker.startFinishes(true);
        compare(rig.tracker.stops, 1);
        verify(!rig.tracker.running);
        verify(!rig.air.isAirTrackingStarting);
        verify(!rig.air.isAirTrackingUnavailable);
    }

    // A failed start marks tracking unavailable: syncs no longer try until the
    // flag is cleared (the screen does that when the application resumes).
    function test_failedStart() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.tracker.startFinishes(false);
        verify(rig.air.isAirTrackingUnavailable);
        verify(!rig.air.isAirTrackingStarting);
        for (let i = 0; i < 3; ++i)
            rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 1);
        rig.air.isAirTrackingUnavailable = false;
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 2);
    }

    // A start that fails because tracking was no longer wanted is no failure.
    function test_failedStartNoLongerWanted() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.device.isAdvertising = false;
        rig.tracker.startFinishes(false);
        verify(!rig.air.isAirTrackingUnavailable);
        verify(!rig.air.isAirTrackingStarting);
    }

    // Stopping while a start is under way stops the tracker too.
    function test_stopDuringStart() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.screen.isAppInForeground = false;
        rig.air.stopBackgroundAirTracking();
        compare(rig.tracker.stops, 1);
        rig.tracker.startFinishes(false);
        verify(!rig.air.isAirTrackingUnavailable);
        verify(!rig.air.isAirTrackingStarting);
    }

    // A start stopped again because it came too late is still under way
    // until that stop has released the camera: no new start before.
    function test_lateStartStoppedBeforeNextStart() {
        const rig = sendingRig(["/tmp/a"]);
        rig.air.syncBackgroundAirTracking();
        rig.device.isDiscovering = false;
        rig.tracker.holdStops = true;
        rig.tracker.startFinishes(true);
        compare(rig.tracker.stops, 1);
        verify(rig.air.isAirTrackingStarting);
        rig.device.isDiscovering = true;
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 1);
        rig.tracker.stopFinishes();
        verify(!rig.air.isAirTrackingStarting);
        verify(!rig.air.isAirTrackingUnavailable);
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.starts, 2);
    }

    // The hand indicator goes off when the stop has finished, not before;
    // syncs meanwhile do not stop again.
    function test_handClearedOnceStopped() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.tracker.startFinishes(true);
        rig.tracker.frame(frame({}));
        rig.tracker.holdStops = true;
        rig.transfer.isTransferScreenVisible = true;
        rig.air.syncBackgroundAirTracking();
        rig.air.syncBackgroundAirTracking();
        compare(rig.tracker.stops, 1);
        verify(rig.air.isHandVisible);
        rig.tracker.stopFinishes();
        verify(!rig.air.isHandVisible);
        verify(!rig.air.isAirTrackingStarting);
    }

    // In the background no start is attempted, even when asked directly.
    function test_noStartInBackground() {
        const rig = receivingRig(false);
        rig.screen.isAppInForeground = false;
        rig.air.syncBackgroundAirTracking();
        rig.air.startBackgroundAirTracking();
        compare(rig.tracker.starts, 0);
        verify(!rig.air.isAirTrackingStarting);
    }

    // The screen went away while the tracker started: it is stopped.
    function test_screenGoneDuringStart() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.screen._life.alive = false;
        rig.tracker.startFinishes(true);
        compare(rig.tracker.stops, 1);
    }

    // Errors of the tracker's stream turn the hand indicator off.
    function test_streamError() {
        const rig = receivingRig(false);
        rig.air.syncBackgroundAirTracking();
        rig.tracker.startFinishes(true);
        rig.tracker.frame(frame({}));
        verify(rig.air.isHandVisible);
        rig.tracker.streamError("camera stopped delivering frames");
        verify(!rig.air.isHandVisible);
        verify(rig.tracker.running);
    }

    // --- Frames on the sending side -----------------------------------------

    function test_previewName_data() {
        return [
            { tag: "one file", files: ["/home/me/Pictures/beach.jpg"], name: "beach.jpg" },
            { tag: "two files", files: ["/docs/a.txt", "/docs/b.txt"], name: "a.txt +1" },
            { tag: "three files", files: ["/p/beach.jpg", "/p/x", "/p/y"], name: "beach.jpg +2" },
            { tag: "none", files: [], name: "" }
        ];
    }

    function test_previewName(data) {
        compare(AirLogic.previewName(data.files), data.name);
    }

    // A grab stages an offer of a copy of the picked files and, once the
    // portal stream to the first LAN peer is up, shows it two thirds in.
    function test_grabStagesOffer() {
        const rig = sendingRig(["/home/me/beach.jpg"]);
        rig.air.onBackgroundAirFrame(frame({ "posture": "fist", "action": "grab" }));
        compare(rig.device.staged, [{ "count": 1, "previewName": "beach.jpg", "totalBytes": 0 }]);
        compare(rig.air.airGrabFiles, ["/home/me/beach.jpg"]);
        compare(rig.air.airGrabbedAt, rig.clock);
        rig.screen.selectedFiles.push("/home/me/later.png");
        compare(rig.air.airGrabFiles.length, 1);

        // The hotspot peer has no LAN address: the laptop gets the preview,
        // once its stream is up (not when another one's is).
        compare(rig.stream.calls, [["connectTo", "10.0.0.7", 53320]]);
        rig.stream.connectFinished("10.0.0.9", true);
        compare(rig.stream.calls.length, 1);
        rig.stream.connectFinished("10.0.0.7", true);
        compare(rig.stream.calls[1], ["sendDragMove", "beach.jpg", 0.5, 0.65]);
        rig.stream.connectFinished("10.0.0.7", true);
        compare(rig.stream.calls.length, 2);
    }

    // A failed connection only loses the preview; a withdrawal before the
    // stream is up cancels it; without a reachable peer there is none. The
    // offer goes out regardless.
    function test_grabPreviewLost() {
        const failed = sendingRig(["/docs/a.txt", "/docs/b.txt"]);
        failed.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        failed.stream.connectFinished("10.0.0.7", false);
        failed.stream.connectFinished("10.0.0.7", true);
        compare(failed.stream.calls, [["connectTo", "10.0.0.7", 53320]]);
        compare(failed.device.staged[0].previewName, "a.txt +1");

        const withdrawn = sendingRig(["/docs/a.txt"]);
        withdrawn.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        withdrawn.air.withdraw();
        withdrawn.stream.connectFinished("10.0.0.7", true);
        compare(withdrawn.stream.calls, [["connectTo", "10.0.0.7", 53320], ["sendDragCancel"]]);

        const alone = sendingRig(["/docs/a.txt"]);
        alone.air.peers = [{ "id": "d", "name": "Phone", "ip": "0.0.0.0", "port": 1,
                             "connectionType": "wifi_direct" }];
        alone.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        compare(alone.device.staged.length, 1);
        compare(alone.stream.calls, []);
    }

    // The announced size is the sum of the files whose size can be read.
    function test_grabTotalBytes() {
        const here = decodeURIComponent(Qt.resolvedUrl("tst_air_tracking.qml").toString()
                                        .replace(/^file:\/\//, ""));
        const size = FileActions.fileSize(here);
        verify(size > 0, here);
        const rig = sendingRig([here, "/nowhere/missing.bin", here]);
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        compare(rig.device.staged[0].totalBytes, 2 * size);
        compare(rig.device.staged[0].count, 3);
        compare(rig.device.staged[0].previewName, "tst_air_tracking.qml +2");
    }

    // A second grab while the offer is staged does nothing; after a
    // withdrawal a new grab stages a new offer.
    function test_secondGrab() {
        const rig = sendingRig(["/p/beach.jpg"]);
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        const grabbedAt = rig.air.airGrabbedAt;
        rig.clock += 2000;
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        compare(rig.device.staged.length, 1);
        compare(rig.air.airGrabbedAt, grabbedAt);
        rig.air.onBackgroundAirFrame(frame({ "action": "release", "posture": "open", "openness": 0.8 }));
        compare(rig.device.outgoingAirToken, "");
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        compare(rig.device.staged.length, 2);
        compare(rig.device.outgoingAirToken, "token-2");
    }

    // Grabs need files and a search.
    function test_grabNeedsSearchWithFiles() {
        const empty = sendingRig([]);
        empty.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        const receiving = receivingRig(false);
        receiving.screen.selectedFiles = ["/p/x"];
        receiving.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        compare(empty.device.staged.length + receiving.device.staged.length, 0);
    }

    function test_withdraw_data() {
        return [
            { tag: "1.2 s after the grab", after: 1200, openness: 0.75, x: 0.5, y: 0.5, withdrawn: false },
            { tag: "1.6 s, centred", after: 1600, openness: 0.75, x: 0.5, y: 0.5, withdrawn: true },
            { tag: "1.5 s exactly", after: 1500, openness: 0.75, x: 0.5, y: 0.5, withdrawn: true },
            { tag: "centre x 0.9", after: 1600, openness: 0.75, x: 0.9, y: 0.5, withdrawn: false },
            { tag: "centre y 0.1", after: 1600, openness: 0.75, x: 0.5, y: 0.1, withdrawn: false },
            { tag: "bounds included", after: 1600, openness: 0.72, x: 0.15, y: 0.85, withdrawn: true },
            { tag: "just outside", after: 1600, openness: 0.75, x: 0.149, y: 0.5, withdrawn: false },
            { tag: "not open enough", after: 1600, openness: 0.71, x: 0.5, y: 0.5, withdrawn: false }
        ];
    }

    // A release withdraws the offer only late enough, wide open and centred.
    function test_withdraw(data) {
        const rig = sendingRig(["/p/beach.jpg"]);
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        rig.stream.calls = [];
        rig.clock += data.after;
        rig.air.onBackgroundAirFrame(frame({ "action": "release", "posture": "open",
                                             "openness": data.openness,
                                             "centerX": data.x, "centerY": data.y }));
        compare(rig.device.cancels, data.withdrawn ? 1 : 0);
        compare(rig.device.outgoingAirToken === "", data.withdrawn);
        compare(rig.stream.calls, data.withdrawn ? [["sendDragCancel"]] : []);
        compare(rig.air.airGrabFiles.length, data.withdrawn ? 0 : 1);
        compare(rig.air.airGrabbedAt, data.withdrawn ? null : rig.clock - data.after);
        compare(AirLogic.withdrawAllowed(frame({ "openness": data.openness, "centerX": data.x,
                                                 "centerY": data.y }),
                                         1000, 1000 + data.after), data.withdrawn);
    }

    // Without a grab time no time has passed: no withdrawal.
    function test_withdrawWithoutGrabTime() {
        verify(!AirLogic.withdrawAllowed(frame({ "openness": 0.9 }), null, 1e12));
    }

    // Clear all and remove file go through withdraw: a staged offer is
    // cancelled with its preview; without one only the grab is forgotten.
    function test_withdrawFromScreen() {
        const rig = sendingRig(["/p/beach.jpg"]);
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        rig.air.withdraw();
        compare(rig.device.cancels, 1);
        compare(rig.stream.calls[rig.stream.calls.length - 1], ["sendDragCancel"]);
        compare(rig.air.airGrabFiles, []);
        compare(rig.air.airGrabbedAt, null);
        rig.stream.calls = [];
        rig.air.withdraw();
        compare(rig.device.cancels, 1);
        compare(rig.stream.calls, []);
    }

    // --- Frames on the receiving side ---------------------------------------

    function test_claim_data() {
        return [
            { tag: "release", posture: "open", openness: 0.5, action: "release", claims: 1 },
            { tag: "held open 0.7", posture: "open", openness: 0.7, action: "", claims: 1 },
            { tag: "held open 0.68", posture: "open", openness: 0.68, action: "", claims: 1 },
            { tag: "held open 0.6", posture: "open", openness: 0.6, action: "", claims: 0 },
            { tag: "transition 0.9", posture: "transition", openness: 0.9, action: "", claims: 0 },
            { tag: "fist", posture: "fist", openness: 0.1, action: "grab", claims: 0 }
        ];
    }

    // With an offer held, a release or a hand held open claims it; the ghost
    // card shows it arrived, then goes back.
    function test_claim(data) {
        const rig = receivingRig(true);
        rig.air.openHandSeenAt = rig.clock - 100;
        const shown = frame({ "posture": data.posture, "openness": data.openness,
                              "action": data.action });
        compare(AirLogic.claimTriggered(shown), data.claims === 1);
        rig.air.onBackgroundAirFrame(shown);
        compare(rig.device.claims, data.claims);
        if (data.claims === 0)
            return;
        compare(rig.air.openHandSeenAt, null);
        compare(rig.air.ghostClaimProgress, 1);
        tryCompare(rig.air, "ghostClaimProgress", 0);
    }

    // Each qualifying frame claims again until the offer is gone.
    function test_claimRepeats() {
        const rig = receivingRig(true);
        const open = frame({ "posture": "open", "openness": 0.9 });
        rig.air.onBackgroundAirFrame(open);
        rig.air.onBackgroundAirFrame(open);
        compare(rig.device.claims, 2);
        rig.device.activeIncomingAirSession = {};
        rig.air.onBackgroundAirFrame(open);
        compare(rig.device.claims, 2);
    }

    function test_lateOffer_data() {
        return [
            { tag: "2 s later", after: 2000, claims: 1 },
            { tag: "2.5 s later", after: 2500, claims: 1 },
            { tag: "3 s later", after: 3000, claims: 0 }
        ];
    }

    // A release without an offer is remembered: an offer that comes within
    // 2.5 s is claimed at the next sync; a later one waits for a new frame.
    function test_lateOffer(data) {
        const rig = receivingRig(false);
        rig.air.onBackgroundAirFrame(frame({ "posture": "open", "openness": 0.9, "action": "release" }));
        compare(rig.air.openHandSeenAt, rig.clock);
        compare(rig.device.claims, 0);
        rig.clock += data.after;
        rig.device.activeIncomingAirSession = { "token": "late" };
        rig.air.syncBackgroundAirTracking();
        compare(rig.device.claims, data.claims);
        compare(rig.air.openHandSeenAt === null, data.claims === 1);
        if (data.claims === 0) {
            rig.air.onBackgroundAirFrame(frame({ "posture": "open", "openness": 0.7 }));
            compare(rig.device.claims, 1);
        }
    }

    // Without an offer, frames other than a release change nothing; an open
    // hand seen while not receiving is not remembered.
    function test_noOfferNoRelease() {
        const rig = receivingRig(false);
        rig.air.onBackgroundAirFrame(frame({ "posture": "open", "openness": 0.9 }));
        compare(rig.air.openHandSeenAt, null);
        const ready = makeRig();
        ready.air.onBackgroundAirFrame(frame({ "action": "release" }));
        compare(ready.air.openHandSeenAt, null);
        verify(ready.air.isHandVisible);
    }

    // Frames for a screen that is gone are ignored.
    function test_frameAfterScreenGone() {
        const rig = receivingRig(true);
        rig.screen._life.alive = false;
        rig.air.onBackgroundAirFrame(frame({ "action": "release" }));
        verify(!rig.air.isHandVisible);
        compare(rig.device.claims, 0);
    }

    // --- Accepted claims ------------------------------------------------------

    // The grabbed files go to the claimer, after a drop on the portal stream.
    function test_acceptedClaim() {
        const rig = sendingRig(["/p/beach.jpg", "/p/sea.png"]);
        rig.air.onBackgroundAirFrame(frame({ "action": "grab" }));
        rig.screen.selectedFiles = ["/p/other.txt"];
        rig.stream.calls = [];
        const claimer = { "id": "peer-1", "name": "Laptop", "ip": "10.0.0.7", "port": 53320 };
        rig.air.onAirGrabClaimed(claimer, "token-1");
        compare(rig.stream.calls, [["sendDragDrop", "beach.jpg"]]);
        compare(rig.screen.transfers.length, 1);
        compare(rig.screen.transfers[0].device, claimer);
        compare(rig.screen.transfers[0].files, ["/p/beach.jpg", "/p/sea.png"]);
        compare(rig.air.airGrabFiles, []);
        compare(rig.air.airGrabbedAt, null);
        // The stream to the claimer comes up only now: no preview after the drop.
        rig.stream.connectFinished("10.0.0.7", true);
        compare(rig.stream.calls, [["sendDragDrop", "beach.jpg"]]);
    }

    // Without grabbed files the picked ones go; with neither, nothing; a
    // screen that is gone sends nothing.
    function test_acceptedClaimFallbacks() {
        const claimer = { "id": "peer-1", "name": "Laptop" };
        const picked = sendingRig(["/p/a.txt"]);
        picked.air.onAirGrabClaimed(claimer, "t");
        compare(picked.screen.transfers[0].files, ["/p/a.txt"]);
        compare(picked.stream.calls, [["sendDragDrop", "a.txt"]]);

        const none = sendingRig([]);
        none.air.onAirGrabClaimed(claimer, "t");
        compare(none.screen.transfers, []);
        compare(none.stream.calls, []);

        const gone = sendingRig(["/p/a.txt"]);
        gone.screen._life.alive = false;
        gone.air.onAirGrabClaimed(claimer, "t");
        compare(gone.screen.transfers, []);
    }

    // --- The aura ---------------------------------------------------------------

    function test_auraStrong_data() {
        return [
            { tag: "offer staged", token: "t", adv: false, offer: {}, strong: true },
            { tag: "receiving with an offer", token: "", adv: true, offer: { "token": "x" }, strong: true },
            { tag: "receiving without an offer", token: "", adv: true, offer: {}, strong: false },
            { tag: "offer held while not receiving", token: "", adv: false, offer: { "token": "x" }, strong: false },
            { tag: "nothing", token: "", adv: false, offer: null, strong: false }
        ];
    }

    function test_auraStrong(data) {
        compare(AirLogic.auraStrong(data.token, data.adv, data.offer), data.strong);
    }
}
