import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The home screen on the real device and transfer state, scripted by the
// scene stage: its modes and their parts, the keys, desktop drops, picking
// files, and what happens around the transfer screen a send opens.
TestCase {
    id: testCase

    name: "HomeScreen"
    width: 800
    height: 640
    visible: true
    when: windowShown

    Component {
        id: appComponent

        KitewaveApp {
            width: testCase.width
            height: testCase.height
        }
    }

    // A file card dragged inside the window.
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

    SignalSpy {
        id: modeSpy

        target: DeviceProvider
        signalName: "modeChanged"
    }

    function cleanup() {
        finish(SceneStage.reset());
    }

    // Lets the sends and listings of recent files a test started finish.
    function settleRecents(screen) {
        tryCompare(screen, "pendingTasks", 0, 5000);
    }

    // Waits for a task of the stage.
    function finish(task) {
        let done = false;
        task.then(() => done = true);
        tryVerify(() => done, 5000);
    }

    // Puts the device in `mode`; `ip` then becomes the LAN address ("" for
    // none): the modes start only with one.
    function stageMode(mode, ip) {
        finish(SceneStage.setMode(mode));
        if (ip !== undefined)
            SceneStage.setNetwork(ip);
    }

    function findByObjectName(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByObjectName(item.children[i], name);
            if (found)
                return found;
        }
        // The screen's non-visual parts (the air tracking) are its resources.
        const resources = item.resources || [];
        for (let i = 0; i < resources.length; ++i) {
            if (resources[i].objectName === name)
                return resources[i];
        }
        return null;
    }

    // A frame `width` wide with the home screen on top, on a LAN, once the
    // screen has started.
    function homeScreen(frameWidth) {
        SceneStage.setNetwork("192.168.1.20");
        const app = createTemporaryObject(appComponent, testCase,
            { initialRoute: "/home" });
        verify(app);
        if (frameWidth)
            app.width = frameWidth;
        const screen = app.navigator.currentItem;
        compare(screen.objectName, "homeScreen");
        tryCompare(screen, "started", true);
        return screen;
    }

    function part(screen, name) {
        const found = findByObjectName(screen, name);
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

    function settle(screen) {
        // The cross-fade between the modes lasts 350 ms.
        tryCompare(part(screen, screen.busy ? "readyPane" : "busyPane"), "visible", false, 2000);
    }

    function test_readyModeShowsItsParts() {
        const screen = homeScreen();
        verify(shown(part(screen, "readyPane")));
        verify(!shown(part(screen, "busyPane")));
        verify(shown(part(screen, "sendButton")));
        verify(shown(part(screen, "receiveButton")));
        verify(shown(part(screen, "recentEmptyCard")));
        compare(part(screen, "sendButton").Accessible.name, "SEND");
        compare(part(screen, "receiveButton").Accessible.name, "RECEIVE");
    }

    function test_escapeInReadyModeDoesNothing() {
        const screen = homeScreen();
        screen.selectedFiles = ["/tmp/kept.txt"];
        screen.forceActiveFocus();
        keyClick(Qt.Key_Escape);
        compare(screen.selectedFiles, ["/tmp/kept.txt"]);
        verify(!screen.busy);
    }

    function test_escapeWhileSearchingStopsButKeepsTheSearchCard() {
        const screen = homeScreen();
        stageMode("searching");
        screen.selectedFiles = ["/tmp/a.txt"];
        screen.isSearchExpanded = true;
        screen.forceActiveFocus();
        keyClick(Qt.Key_Escape);
        tryCompare(DeviceProvider, "isDiscovering", false);
        compare(screen.selectedFiles, []);
        verify(screen.isSearchExpanded);
    }

    function test_backClosesTheSearchCard() {
        const screen = homeScreen();
        stageMode("searching");
        settle(screen);
        screen.selectedFiles = ["/tmp/a.txt"];
        mouseClick(part(screen, "searchCardHeader"));
        verify(screen.isSearchExpanded);
        verify(shown(part(screen, "searchCardBody")));
        mouseClick(part(screen, "homeBackButton"));
        tryCompare(DeviceProvider, "isDiscovering", false);
        verify(!screen.isSearchExpanded);
        compare(screen.selectedFiles, []);
        settle(screen);
        verify(shown(part(screen, "readyPane")));
    }

    function test_receivingShowsTheAddressOrTheAmberLine() {
        const screen = homeScreen();
        stageMode("receiving", "");
        settle(screen);
        verify(shown(part(screen, "receivingCard")));
        verify(shown(part(screen, "noLanLine")));
        verify(!shown(part(screen, "receivingAddress")));
        verify(!shown(part(screen, "searchCard")));

        SceneStage.setNetwork("192.168.1.20");
        verify(!shown(part(screen, "noLanLine")));
        verify(shown(part(screen, "receivingAddress")));
        compare(part(screen, "receivingAddress").text, "\u2066192.168.1.20\u2069");
    }

    function test_searchingWithoutDevices_data() {
        return [
            { tag: "with a LAN address", ip: "192.168.1.20", guide: false },
            { tag: "without one", ip: "", guide: true }
        ];
    }

    function test_searchingWithoutDevices(data) {
        const screen = homeScreen();
        stageMode("searching", data.ip);
        settle(screen);
        verify(shown(part(screen, "searchCard")));
        compare(shown(part(screen, "hotspotGuide")), data.guide);
        verify(!shown(part(screen, "deviceRow")));
        verify(!shown(part(screen, "receivingCard")));
        verify(shown(part(screen, "addFilesButton")));
    }

    function test_devicesShowTheirPlatform() {
        const screen = homeScreen();
        stageMode("searching", "");
        SceneStage.addPeer("Desk", "Linux", "192.168.1.31");
        SceneStage.addPeer("Phone", "iOS", "192.168.1.32");
        SceneStage.addPeer("Laptop", "macos", "192.168.1.33");
        settle(screen);
        const row = part(screen, "deviceRow");
        tryCompare(row, "count", 3);
        verify(shown(row));
        verify(!shown(part(screen, "hotspotGuide")));
        const expected = { "Desk": "Linux PC", "Phone": "iPhone", "Laptop": "Nearby" };
        for (let i = 0; i < 3; ++i) {
            const item = row.itemAtIndex(i);
            verify(item);
            compare(item.subtitle, expected[item.deviceName]);
            compare(item.Accessible.name, item.deviceName);
        }
    }

    function test_pillNeverCountsWhileReceiving() {
        const screen = homeScreen();
        SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        SceneStage.addPeer("Phone", "android", "192.168.1.32");
        SceneStage.addPeer("Tablet", "ipad", "192.168.1.33");
        const pill = part(screen, "networkStatusPill");
        tryCompare(pill, "label", "Wi-Fi Connected \u2022 3 nearby");
        compare(pill.Accessible.name, pill.label);

        stageMode("receiving");
        compare(pill.label, "Wi-Fi Connected");
        SceneStage.addPeer("Late", "windows", "192.168.1.34");
        compare(pill.label, "Wi-Fi Connected");

        SceneStage.setNetwork("");
        compare(pill.label, "No Wi-Fi (Tap for help)");
    }

    function test_dropWhileSearchingReplacesWithoutRestarting() {
        const screen = homeScreen();
        const files = SceneStage.makeFiles([{ name: "one.txt", size: 10 }, { name: "two.txt", size: 20 }]);
        stageMode("searching");
        SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        screen.selectedFiles = ["/tmp/old.txt"];
        modeSpy.clear();
        screen.handleDesktopDrop(files.map(path => "file://" + path));
        tryCompare(screen, "selectedFiles", files);
        verify(DeviceProvider.isDiscovering);
        compare(modeSpy.count, 0);
        compare(part(screen, "deviceRow").count, 1);
    }

    function test_dropInReadyModeStartsSearching() {
        const screen = homeScreen();
        const files = SceneStage.makeFiles([{ name: "one.txt", size: 10 }]);
        screen.handleDesktopDrop(files.map(path => "file://" + path));
        tryCompare(screen, "selectedFiles", files);
        tryCompare(DeviceProvider, "isDiscovering", true);
    }

    function test_droppedFolderIsExpandedAndSaidSo() {
        const screen = homeScreen();
        const files = SceneStage.makeFiles([{ name: "dropped/a.txt", size: 3 }, { name: "dropped/b.txt", size: 4 }]);
        const folder = files[0].slice(0, files[0].lastIndexOf("/"));
        screen.handleDesktopDrop(["file://" + folder]);
        tryVerify(() => screen.selectedFiles.length === 2);
        compare(screen.selectedFiles.slice().sort(), files.slice().sort());
        const bar = findChild(screen, "messageBar");
        tryCompare(bar, "text", "A folder was expanded into 2 files.");
    }

    function test_dropOfNothingReadableKeepsTheSelection() {
        const screen = homeScreen();
        screen.selectedFiles = ["/tmp/kept.txt"];
        screen.handleDesktopDrop(["file:///nonexistent/kitewave/missing.txt"]);
        const bar = findChild(screen, "messageBar");
        tryCompare(bar, "text", "Nothing to share: the dropped items could not be read.");
        compare(screen.selectedFiles, ["/tmp/kept.txt"]);
        verify(!DeviceProvider.isDiscovering);
    }

    function test_sendPicksReplaceAndAddAppends() {
        const screen = homeScreen();
        screen.applyPickedFiles(["file:///tmp/a.txt", "file:///tmp/b.txt"], false);
        compare(screen.selectedFiles, ["/tmp/a.txt", "/tmp/b.txt"]);
        tryCompare(DeviceProvider, "isDiscovering", true);

        modeSpy.clear();
        screen.applyPickedFiles(["file:///tmp/b.txt", "file:///tmp/c.txt"], true);
        compare(screen.selectedFiles, ["/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"]);
        compare(modeSpy.count, 0);

        screen.applyPickedFiles(["file:///tmp/d.txt"], false);
        compare(screen.selectedFiles, ["/tmp/d.txt"]);
    }

    function test_addingFilesNeverStartsSearching() {
        const screen = homeScreen();
        screen.applyPickedFiles(["file:///tmp/a.txt"], true);
        compare(screen.selectedFiles, ["/tmp/a.txt"]);
        wait(100);
        verify(!DeviceProvider.isDiscovering);
    }

    function test_shortcutsOpenThePicker_data() {
        return [
            { tag: "Ctrl+O", modifiers: Qt.ControlModifier },
            { tag: "Meta+O", modifiers: Qt.MetaModifier }
        ];
    }

    function test_shortcutsOpenThePicker(data) {
        const screen = homeScreen();
        const picker = findChild(screen, "filePicker");
        verify(picker);
        verify(!picker.visible);
        screen.forceActiveFocus();
        keyClick(Qt.Key_O, data.modifiers);
        tryCompare(picker, "visible", true);
        verify(!picker.appending);
        picker.reject();
        tryCompare(picker, "visible", false);
        compare(screen.selectedFiles, []);
    }

    function test_mainMenuResultEmptiesTheSelection() {
        const screen = homeScreen();
        const app = screen.router;
        // A device the transfer state does not know: the send itself fails at
        // once, the screen's part is the same.
        const peer = "unknown-device";
        screen.selectedFiles = ["/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"];
        screen.continueTransfer({ "id": peer, "name": "Desk" }, ["/tmp/a.txt"], true);
        compare(screen.selectedFiles, ["/tmp/b.txt", "/tmp/c.txt"]);
        compare(app.currentRoute, "/transfer");
        tryCompare(app.navigator, "busy", false);
        app.pop("main_menu");
        tryCompare(app.navigator, "busy", false);
        compare(app.currentRoute, "/home");
        compare(screen.selectedFiles, []);
        verify(!DeviceProvider.isDiscovering);
        settleRecents(screen);
    }

    function test_goingBackWithFilesLeftSearchesAgain() {
        const screen = homeScreen();
        const app = screen.router;
        const peer = "unknown-device";
        screen.selectedFiles = ["/tmp/a.txt", "/tmp/b.txt"];
        screen.continueTransfer({ "id": peer, "name": "Desk" }, ["/tmp/a.txt"], true);
        tryCompare(app.navigator, "busy", false);
        app.pop();
        compare(screen.selectedFiles, ["/tmp/b.txt"]);
        tryCompare(DeviceProvider, "isDiscovering", true);
        settleRecents(screen);
    }

    function test_noSecondTransferScreen() {
        const screen = homeScreen();
        const app = screen.router;
        const peer = "unknown-device";
        screen.selectedFiles = ["/tmp/a.txt", "/tmp/b.txt"];
        screen.continueTransfer({ "id": peer, "name": "Desk" }, ["/tmp/a.txt"], true);
        tryCompare(app.navigator, "busy", false);
        compare(app.navigator.depth, 2);
        verify(TransferProvider.isTransferScreenVisible);
        screen.continueTransfer({ "id": peer, "name": "Desk" }, ["/tmp/b.txt"], true);
        compare(app.navigator.depth, 2);
        compare(screen.selectedFiles, []);
        settleRecents(screen);
    }

    function test_failedConnectionKeepsTheSelection() {
        const screen = homeScreen();
        screen.selectedFiles = ["/tmp/a.txt"];
        screen.continueTransfer({ "id": "nobody", "name": "Desk" }, ["/tmp/a.txt"], false);
        compare(screen.selectedFiles, ["/tmp/a.txt"]);
        compare(screen.router.navigator.depth, 1);
        tryCompare(findChild(screen, "messageBar"), "text",
            "Failed to connect. Make sure Wi-Fi is turned ON on both devices.");
    }

    function test_headerIsNarrowBelow390_data() {
        return [
            { tag: "389", width: 389, narrow: true },
            { tag: "390", width: 390, narrow: false }
        ];
    }

    function test_headerIsNarrowBelow390(data) {
        const screen = homeScreen(data.width);
        compare(screen.width, data.width);
        compare(screen.narrow, data.narrow);
        compare(part(screen, "homeHeader").padding, data.narrow ? 12 : 16);
    }

    function test_deviceItemTakesDraggedFiles() {
        const screen = homeScreen();
        stageMode("searching");
        const peer = SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        settle(screen);
        const row = part(screen, "deviceRow");
        tryCompare(row, "count", 1);
        const item = row.itemAtIndex(0);
        let dropped = null;
        item.filesDropped.connect(files => dropped = files);

        const token = createTemporaryObject(dragTokenComponent, screen, { dragFiles: ["/tmp/a.txt"] });
        const centre = item.mapToItem(screen, item.width / 2, item.height / 2);
        token.x = centre.x - 10;
        token.y = centre.y - 10;
        token.Drag.active = true;
        tryCompare(item, "dropHovered", true);
        compare(item.subtitle, "Drop to send");
        const card = part(item, "deviceCard");
        tryCompare(card, "scale", 1.08);
        verify(Qt.colorEqual(card.effectiveBorderColor, AppColors.accent));
        compare(card.effectiveBorderWidth, 2);
        token.Drag.drop();
        verify(!item.dropHovered);
        compare(dropped, ["/tmp/a.txt"]);
    }

    function test_deviceItemRefusesAnEmptyDrag() {
        const screen = homeScreen();
        stageMode("searching");
        SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        settle(screen);
        const row = part(screen, "deviceRow");
        tryCompare(row, "count", 1);
        const item = row.itemAtIndex(0);
        let dropped = null;
        item.filesDropped.connect(files => dropped = files);
        const token = createTemporaryObject(dragTokenComponent, screen, { dragFiles: [] });
        const centre = item.mapToItem(screen, item.width / 2, item.height / 2);
        token.x = centre.x - 10;
        token.y = centre.y - 10;
        token.Drag.active = true;
        wait(50);
        verify(!item.dropHovered);
        compare(item.subtitle, "Linux PC");
        token.Drag.drop();
        compare(dropped, null);
    }

    function test_launchFilesAreTheFirstSelection() {
        // Files handed over by another start replace the selection and start
        // searching.
        const screen = homeScreen();
        const files = SceneStage.makeFiles([{ name: "handed.txt", size: 5 }]);
        LaunchFiles.handedOver(files);
        compare(screen.selectedFiles, files);
        tryCompare(DeviceProvider, "isDiscovering", true);
    }

    // An object of the screen by its name, popups included (they are no
    // visual children).
    function objectNamed(object, name) {
        if (!object)
            return null;
        if (object.objectName === name)
            return object;
        const list = object.data || [];
        for (let i = 0; i < list.length; ++i) {
            const found = objectNamed(list[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function viewerOf(screen) {
        const viewer = objectNamed(screen, "mediaViewer");
        verify(viewer, "no viewer");
        return viewer;
    }

    // A recent picture opens the viewer over the recent files at its card;
    // sharing from the viewer sends the picture on screen, as the card's send
    // button does.
    function test_recentPictureOpensTheViewer() {
        const screen = homeScreen();
        settleRecents(screen);
        const paths = SceneStage.makeFiles([
            { name: "recents/first.png", image: { width: 40, height: 30, color: "#E8875A" } },
            { name: "recents/notes.txt", size: 12 },
            { name: "recents/third.jpg", image: { width: 40, height: 30, color: "#2B50EC" } }
        ]);
        screen.recentFiles = paths.map(path => FileActions.describeFile(path));
        const strip = part(screen, "recentStrip");
        tryVerify(() => strip.itemAtIndex(2) !== null);
        // The strip takes the empty card's place once the layout has run.
        waitForRendering(strip);
        const viewer = viewerOf(screen);
        verify(!viewer.opened);

        mouseClick(strip.itemAtIndex(2));
        tryCompare(viewer, "opened", true);
        compare(viewer.count, 3);
        compare(viewer.currentIndex, 2);
        compare(viewer.currentItem.path, paths[2]);
        verify(viewer.canShare);

        // Back to the first picture, then shared: the viewer closes and the
        // picture alone is selected for sending.
        keyClick(Qt.Key_Left);
        keyClick(Qt.Key_Left);
        compare(viewer.currentIndex, 0);
        viewer.share();
        tryCompare(viewer, "visible", false);
        tryVerify(() => screen.selectedFiles.length === 1);
        compare(screen.selectedFiles, [paths[0]]);
        tryCompare(DeviceProvider, "isDiscovering", true);
        // The screen has the keyboard back.
        tryCompare(screen, "activeFocus", true);
    }

    // Sharing a recent picture that was deleted meanwhile does nothing.
    function test_sharingADeletedRecentPictureDoesNothing() {
        const screen = homeScreen();
        settleRecents(screen);
        const path = SceneStage.makeFiles([{ name: "recents/kept.png", image: { width: 8, height: 8, color: "red" } }])[0];
        const gone = FileActions.describeFile(path);
        gone.path = path.replace("kept.png", "gone.png");
        gone.name = "gone.png";
        screen.recentFiles = [gone];
        const strip = part(screen, "recentStrip");
        tryVerify(() => strip.itemAtIndex(0) !== null);
        // The strip takes the empty card's place once the layout has run.
        waitForRendering(strip);
        mouseClick(strip.itemAtIndex(0));
        const viewer = viewerOf(screen);
        tryCompare(viewer, "opened", true);
        compare(viewer.count, 1);
        viewer.share();
        tryCompare(viewer, "visible", false);
        // The share would have run by now.
        wait(50);
        compare(screen.selectedFiles, []);
        verify(!DeviceProvider.isDiscovering);
    }

    // The edge portal's dock shows on the trailing edge only while searching
    // with peers; each segment carries its peer's name.
    function test_portalDockOnlyWhileSearchingWithPeers() {
        const screen = homeScreen();
        const dock = part(screen, "portalDock");
        verify(!shown(dock), "ready");
        stageMode("searching");
        settle(screen);
        verify(!shown(dock), "searching without peers");
        SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        tryVerify(() => shown(dock));
        const segment = part(dock, "portalSegment0");
        compare(segment.Accessible.name, "Edge portal: Desk");
        compare(Math.round(segment.mapToItem(screen, segment.width, 0).x), screen.width);

        finish(SceneStage.setMode("receiving"));
        SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        settle(screen);
        verify(!shown(dock), "receiving");
    }

    // File cards dropped on a dock segment start the send to its peer.
    function test_filesDroppedOnThePortalAreSent() {
        const screen = homeScreen();
        stageMode("searching");
        screen.selectedFiles = ["/tmp/a.txt", "/tmp/b.txt"];
        const peer = SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        settle(screen);
        const dock = part(screen, "portalDock");
        tryVerify(() => shown(dock));
        const segment = part(dock, "portalSegment0");
        const controller = findChild(screen, "edgePortalController");
        const token = createTemporaryObject(dragTokenComponent, screen, { dragFiles: ["/tmp/b.txt"] });
        const over = segment.mapToItem(screen, segment.width - 24, segment.height / 2);
        token.x = over.x - 10;
        token.y = over.y - 10;
        token.Drag.active = true;
        tryCompare(dock, "hoveredDeviceId", peer);
        compare(controller.portalTargetDevice.id, peer);
        token.Drag.drop();
        compare(controller.portalTargetDevice, null);
        const sheet = findChild(screen, "connectingSheet");
        compare(sheet.deviceName, "Desk");
        // Nothing answers at that address: the selection stays.
        tryCompare(findChild(screen, "messageBar"), "text",
            "Failed to connect. Make sure Wi-Fi is turned ON on both devices.", 10000);
        compare(screen.selectedFiles, ["/tmp/a.txt", "/tmp/b.txt"]);
    }

    // The portal hint shows under the file cards while searching with files
    // and peers; once closed it does not come back on a later screen.
    function test_edgePortalHintUnderTheFileCards() {
        const screen = homeScreen();
        stageMode("searching");
        screen.selectedFiles = ["/tmp/a.txt"];
        settle(screen);
        const hint = part(screen, "edgePortalHint");
        verify(!shown(hint), "no peer");
        SceneStage.addPeer("Desk", "linux", "192.168.1.31");
        tryVerify(() => shown(hint));
        const cards = part(screen, "fileToken");
        verify(hint.mapToItem(screen, 0, 0).y >= cards.mapToItem(screen, 0, cards.height).y);
        const close = part(hint, "hintClose");
        compare(close.Accessible.name, "Dismiss edge portal hint");
        mouseClick(close);
        verify(!shown(hint));

        const later = homeScreen();
        later.selectedFiles = ["/tmp/a.txt"];
        tryVerify(() => shown(part(later, "portalDock")));
        verify(shown(part(later, "fileToken")));
        verify(!shown(part(later, "edgePortalHint")));
    }

    // A peer's drag messages, as the device state hands them on, move the
    // ghost card of a receiving screen.
    function test_peerDragMessagesMoveTheGhostCard() {
        const screen = homeScreen();
        stageMode("receiving");
        settle(screen);
        const ghost = part(screen, "portalGhost");
        verify(!ghost.visible);
        DeviceProvider.portalEvent({ "type": "DRAG_MOVE", "fileName": "a.png", "penetration": 0.5,
            "y": 0.25 });
        verify(ghost.visible);
        compare(ghost.isVisible, true);
        compare(ghost.fileName, "a.png");
        compare(ghost.progress, 0.5);
        compare(ghost.verticalPosition, 0.25);
        DeviceProvider.portalEvent({ "type": "DRAG_CANCEL" });
        compare(ghost.fileName, "");
        compare(ghost.progress, 0);
        verify(!ghost.visible);
    }

    // --- Background air tracking ------------------------------------------

    function grabFrame() {
        return { "handDetected": true, "posture": "fist", "openness": 0.1,
                 "centerX": 0.5, "centerY": 0.5, "action": "grab" };
    }

    // Searching with files, the screen tries the camera after its frames;
    // the tests have none, so tracking is marked unavailable and not retried.
    function test_airTrackingStartsAfterFramesWhileSearchingWithFiles() {
        const screen = homeScreen();
        const air = part(screen, "airTracking");
        compare(air.isAirTrackingUnavailable, false);
        screen.replaceSelection(SceneStage.makeFiles([{ name: "one.txt", size: 10 }]));
        tryCompare(DeviceProvider, "isDiscovering", true);
        tryCompare(air, "isAirTrackingUnavailable", true, 10000);
        compare(air.isAirTrackingStarting, false);
    }

    // A grab stages an offer of the picked files and lights the aura; the
    // hand seen reaches the file cards. Clearing the files withdraws the
    // offer and forgets the grab.
    function test_airGrabThenClearAll() {
        const screen = homeScreen();
        const files = SceneStage.makeFiles([{ name: "beach.jpg", size: 10 }, { name: "b.txt", size: 20 }]);
        screen.replaceSelection(files);
        tryCompare(DeviceProvider, "isDiscovering", true);
        settle(screen);
        const air = part(screen, "airTracking");
        air.onBackgroundAirFrame(grabFrame());
        compare(air.airGrabFiles, files);
        verify(part(screen, "busyPane").handVisible);
        tryVerify(() => DeviceProvider.outgoingAirToken !== "", 5000);
        tryCompare(part(screen, "airAura"), "opacity", 1, 2000);
        screen.clearAllFiles();
        tryCompare(DeviceProvider, "outgoingAirToken", "", 5000);
        compare(air.airGrabFiles, []);
        compare(air.airGrabbedAt, null);
        compare(screen.selectedFiles, []);
    }

    // Removing files keeps the offer while some are left; removing the last
    // one withdraws it.
    function test_airGrabThenRemoveFiles() {
        const screen = homeScreen();
        const files = SceneStage.makeFiles([{ name: "a.txt", size: 1 }, { name: "b.txt", size: 2 }]);
        screen.replaceSelection(files);
        tryCompare(DeviceProvider, "isDiscovering", true);
        const air = part(screen, "airTracking");
        air.onBackgroundAirFrame(grabFrame());
        tryVerify(() => DeviceProvider.outgoingAirToken !== "", 5000);
        screen.removeFile(files[0]);
        wait(50);
        verify(DeviceProvider.outgoingAirToken !== "");
        compare(air.airGrabFiles, files);
        screen.removeFile(files[1]);
        tryCompare(DeviceProvider, "outgoingAirToken", "", 5000);
        compare(air.airGrabFiles, []);
    }
}
