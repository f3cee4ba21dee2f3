import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The transfer screen on scripted batches of the real transfer state, in the
// application frame, on a wide and a narrow window.
TestCase {
    id: testCase

    name: "TransferScreen"
    width: 1000
    height: 680
    visible: true
    when: windowShown

    Component {
        id: appComponent

        KitewaveApp {}
    }

    SignalSpy {
        id: ratingSpy

        signalName: "ratingReported"
    }

    // Waits for a task of the stage; fails the test when it never completes.
    function settle(task) {
        const box = {done: false};
        task.then(() => box.done = true);
        tryVerify(() => box.done, 10000);
    }

    function init() {
        ratingSpy.clear();
        ratingSpy.target = null;
    }

    // The screens of the running test. The answer to a screen's report to
    // the rating service is waited for (the service may first wait 600 ms
    // before it yields), so that none arrives after this file's engine is gone.
    property var screens: []

    function cleanup() {
        for (const entry of screens) {
            // A screen closed in the meantime tells nothing: its answer is
            // due within the service's wait all the same.
            for (let waited = 0; entry.recorded && !entry.reported && waited < 1000; waited += 50)
                wait(50);
        }
        screens = [];
        // A rating prompt some test may have brought up.
        const overlay = testCase.Overlay.overlay;
        for (let i = 0; overlay && i < overlay.children.length; ++i) {
            const popup = overlay.children[i];
            if (popup.close)
                popup.close();
        }
        settle(SceneStage.reset());
    }

    // The frame at `width` with the home screen and the transfer screen
    // pushed over it, once the push has settled.
    function transferScreen(width) {
        const app = createTemporaryObject(appComponent, testCase, {
            initialRoute: "/home",
            width: width,
            height: testCase.height
        });
        verify(app);
        const screen = app.push("/transfer");
        verify(screen);
        track(screen);
        tryCompare(app.navigator, "busy", false);
        return {app: app, screen: screen};
    }

    function track(screen) {
        const entry = {screen: screen, recorded: screen.ratingRecorded, reported: false};
        screen.ratingRecordedChanged.connect(() => entry.recorded = true);
        screen.ratingReported.connect(() => entry.reported = true);
        screens.push(entry);
    }

    // Every visible item under `item` (visual children, list delegates included).
    function visibleItems(item, out) {
        const found = out || [];
        if (!item.visible)
            return found;
        found.push(item);
        for (let i = 0; i < item.children.length; ++i)
            visibleItems(item.children[i], found);
        return found;
    }

    function findNamed(item, name) {
        return visibleItems(item).filter(child => child.objectName === name);
    }

    function findOne(item, name) {
        const found = findNamed(item, name);
        verify(found.length > 0, "no visible " + name);
        return found[0];
    }

    // Visible buttons by their text.
    function buttonsNamed(item, text) {
        return visibleItems(item).filter(child => child.Accessible.role === Accessible.Button
                                         && child.text === text);
    }

    // On a narrow window the actions end the scrolling column.
    function scrollToActions(screen) {
        if (screen.wide)
            return;
        const list = findOne(screen, "fileList");
        list.positionViewAtEnd();
        list.returnToBounds();
        wait(0);
    }

    function files(count, status) {
        const list = [];
        for (let i = 0; i < count; ++i)
            list.push({name: "file" + i + ".bin", size: 1000 + i, status: status || "pending"});
        return list;
    }

    function runningFiles() {
        return [
            {name: "a.bin", size: 1000, status: "inProgress", progress: 0.4, speed: 2048},
            {name: "b.bin", size: 1000, status: "paused", progress: 0.2},
            {name: "c.bin", size: 1000, status: "pending"},
            {name: "d.bin", size: 1000, status: "completed"}
        ];
    }

    // Pause and cancel controls, per file and for the batch.
    function pauseAndCancelControls(screen) {
        const named = ["pauseFile", "cancelFile", "pauseAll", "cancelAll"];
        const texts = ["PAUSE", "RESUME", "CANCEL", "CANCEL ALL", "Pause file", "Resume file", "Cancel file"];
        return visibleItems(screen).filter(child => named.indexOf(child.objectName) >= 0
                                           || (child.Accessible.role === Accessible.Button
                                               && (texts.indexOf(child.text) >= 0
                                                   || texts.indexOf(child.Accessible.name) >= 0)));
    }

    function test_sizes_data() {
        return [{tag: "wide", width: 1000}, {tag: "narrow", width: 720}];
    }

    function test_receivingHasNoPauseOrCancel_data() {
        return test_sizes_data();
    }

    function test_receivingHasNoPauseOrCancel(data) {
        SceneStage.stageBatch({outgoing: false, peerName: "Phone", files: runningFiles()});
        const view = transferScreen(data.width);
        compare(view.screen.receiving, true);
        compare(pauseAndCancelControls(view.screen).length, 0);
        // A receiver sees chips on its active files.
        const chips = findNamed(view.screen, "receivingChip").map(chip => chip.text).sort();
        compare(chips, ["40%", "Paused", "Waiting"]);
        verify(buttonsNamed(view.screen, "MINIMIZE").length === 1);
    }

    function test_senderPausesAndCancels_data() {
        return test_sizes_data();
    }

    function test_senderPausesAndCancels(data) {
        SceneStage.stageBatch({outgoing: true, peerName: "Phone", files: runningFiles()});
        const view = transferScreen(data.width);
        compare(view.screen.receiving, false);
        // One pause and one cancel per active file, and the batch's pair.
        compare(findNamed(view.screen, "pauseFile").length, 3);
        compare(findNamed(view.screen, "cancelFile").length, 3);
        compare(buttonsNamed(view.screen, "PAUSE").length, 1);
        compare(buttonsNamed(view.screen, "CANCEL ALL").length, 1);
        compare(findNamed(view.screen, "receivingChip").length, 0);

        // The first file's pause button pauses that file alone.
        const pause = findNamed(view.screen, "pauseFile")[0];
        compare(pause.toolTipText, "Pause file");
        mouseClick(pause);
        tryCompare(findNamed(view.screen, "pauseFile")[0], "toolTipText", "Resume file");
        compare(TransferProvider.isBatchPaused, false);

        // The batch's pause pauses every active file.
        scrollToActions(view.screen);
        mouseClick(buttonsNamed(view.screen, "PAUSE")[0]);
        tryCompare(TransferProvider, "isBatchPaused", true);
        compare(buttonsNamed(view.screen, "RESUME").length, 1);
        compare(findOne(view.screen, "transferTitle").text, "Transfer Paused");

        mouseClick(buttonsNamed(view.screen, "CANCEL ALL")[0]);
        tryCompare(TransferProvider, "isBatchComplete", true);
        compare(pauseAndCancelControls(view.screen).length, 0);
        // One file completed, three cancelled.
        compare(findOne(view.screen, "transferTitle").text, "Transfer Complete");
        compare(findOne(view.screen, "transferHeadline").text, "1 of 4 Complete");
    }

    function test_escapeClosesAllOnlyOnceComplete() {
        SceneStage.stageBatch({outgoing: true, peerName: "Phone", files: [
                {name: "a.bin", size: 1000, status: "inProgress", progress: 0.5},
                {name: "b.bin", size: 1000, status: "completed"}
            ]});
        const view = transferScreen(1000);
        verify(view.screen.activeFocus);
        keyClick(Qt.Key_Escape);
        wait(50);
        compare(view.app.currentRoute, "/transfer");
        compare(TransferProvider.batchCount, 2);

        SceneStage.updateRecord(0, {status: "completed"});
        tryCompare(TransferProvider, "isBatchComplete", true);
        keyClick(Qt.Key_Escape);
        tryCompare(view.app, "currentRoute", "/home");
        compare(TransferProvider.batchCount, 0);
        compare(view.app.navigator.depth, 1);
        tryCompare(TransferProvider, "isTransferScreenVisible", false);
    }

    function test_closeButtonMinimizesWhileRunning() {
        SceneStage.stageBatch({outgoing: true, files: [{name: "a.bin", size: 1000, status: "inProgress", progress: 0.5}]});
        const view = transferScreen(1000);
        const close = findOne(view.screen, "titleBarBack");
        compare(close.toolTipText, "Minimize to background");
        compare(findNamed(view.screen, "titleCloseAll").length, 0);
        mouseClick(close);
        tryCompare(view.app, "currentRoute", "/home");
        // The batch goes on.
        compare(TransferProvider.batchCount, 1);
        compare(TransferProvider.hasActiveBatch, true);
    }

    function test_mainButtonClosesAll_data() {
        return [
            {tag: "one file, wide", width: 1000, files: [{name: "a.bin", size: 10, status: "completed"}], text: "DONE \u00B7 MAIN MENU"},
            {tag: "two files, narrow", width: 720, files: [{name: "a.bin", size: 10, status: "completed"}, {name: "b.bin", size: 10, status: "failed"}], text: "CLOSE ALL & MAIN MENU"}
        ];
    }

    function test_mainButtonClosesAll(data) {
        SceneStage.stageBatch({outgoing: true, files: data.files});
        const view = transferScreen(data.width);
        compare(findOne(view.screen, "titleBarBack").toolTipText, "Close all & return to main menu");
        // "Close All" in the title bar only on a wide window.
        compare(findNamed(view.screen, "titleCloseAll").length, data.width >= 740 ? 1 : 0);
        scrollToActions(view.screen);
        const buttons = buttonsNamed(view.screen, data.text);
        compare(buttons.length, 1);
        mouseClick(buttons[0]);
        tryCompare(view.app, "currentRoute", "/home");
        compare(TransferProvider.batchCount, 0);
    }

    function test_ratingAskedOncePerScreen() {
        SceneStage.stageBatch({outgoing: true, files: [
                {name: "a.bin", size: 1000, status: "inProgress", progress: 0.5},
                {name: "b.bin", size: 1000, status: "pending"}
            ]});
        const first = transferScreen(1000);
        ratingSpy.target = first.screen;
        SceneStage.updateRecord(0, {status: "completed"});
        SceneStage.updateRecord(1, {status: "failed", error: "Lost"});
        tryCompare(TransferProvider, "isBatchComplete", true);
        ratingSpy.wait(5000);
        compare(first.screen.ratingRecorded, true);
        // Rebuilds: the figures move, the layout flips to narrow and back.
        SceneStage.updateRecord(1, {progress: 0.5, speed: 100});
        SceneStage.updateRecord(1, {status: "completed"});
        first.app.width = 720;
        wait(50);
        first.app.width = 1000;
        // Long enough for a second report's prompt delay to pass.
        wait(900);
        compare(ratingSpy.count, 1);

        // A new screen reports its batch again.
        first.app.pop();
        tryCompare(first.app.navigator, "busy", false);
        const second = first.app.push("/transfer");
        track(second);
        ratingSpy.clear();
        ratingSpy.target = second;
        ratingSpy.wait(5000);
        compare(ratingSpy.count, 1);
    }

    function test_noRatingWithoutACompletedFile() {
        SceneStage.stageBatch({outgoing: true, files: [{name: "a.bin", size: 1000, status: "cancelled"}]});
        const view = transferScreen(1000);
        ratingSpy.target = view.screen;
        wait(900);
        compare(ratingSpy.count, 0);
        compare(view.screen.ratingRecorded, false);
    }

    function test_missingFileShowsMessage_data() {
        return [
            {tag: "row, narrow", width: 720, control: "fileRow"},
            {tag: "open button, narrow", width: 720, control: "viewFile"},
            {tag: "spotlight, wide", width: 1000, control: "spotlight"}
        ];
    }

    function test_missingFileShowsMessage(data) {
        const path = SceneStage.makeFiles([{name: "kept.txt", size: 10}])[0];
        const missing = path.replace("kept.txt", "deleted.txt");
        SceneStage.stageBatch({outgoing: false, files: [{name: "deleted.txt", size: 10, status: "completed", path: missing}]});
        const view = transferScreen(data.width);
        let target = findOne(view.screen, data.control);
        if (data.control === "spotlight")
            target = buttonsNamed(target, "Open File")[0];
        mouseClick(target);
        const messageBar = view.screen.messageBar;
        tryCompare(messageBar, "showing", true);
        compare(messageBar.text, "File is not available on disk");
    }

    function test_spotlightOnlyOnWideForOneCompletedFile_data() {
        return [
            {tag: "one completed, wide", width: 1000, files: [{name: "a.txt", size: 10, status: "completed"}], spotlight: true},
            {tag: "one completed, narrow", width: 720, files: [{name: "a.txt", size: 10, status: "completed"}], spotlight: false},
            {tag: "one failed, wide", width: 1000, files: [{name: "a.txt", size: 10, status: "failed"}], spotlight: false},
            {tag: "two completed, wide", width: 1000, files: [{name: "a.txt", size: 10, status: "completed"}, {name: "b.txt", size: 10, status: "completed"}], spotlight: false}
        ];
    }

    function test_spotlightOnlyOnWideForOneCompletedFile(data) {
        SceneStage.stageBatch({outgoing: true, files: data.files});
        const view = transferScreen(data.width);
        compare(findNamed(view.screen, "spotlight").length, data.spotlight ? 1 : 0);
        compare(findNamed(view.screen, "fileRow").length, data.spotlight ? 0 : data.files.length);
    }

    function test_summaryReadsTheBatch() {
        SceneStage.stageBatch({outgoing: true, peerName: "Phone", files: [
                {name: "a.bin", size: 1024, status: "completed"},
                {name: "b.bin", size: 1024, status: "inProgress", progress: 0.5, speed: 3 * 1048576},
                {name: "c.bin", size: 1024},
                {name: "d.bin", size: 1024}
            ]});
        const view = transferScreen(1000);
        compare(findOne(view.screen, "transferTitle").text, "Sending Files...");
        compare(findOne(view.screen, "transferHeadline").text, "Sending 2 of 4...");
        compare(findOne(view.screen, "speedChip").text, "3.0 MB/s \u2022 Phone");
        const counters = findNamed(view.screen, "counterValue").map(label => label.text);
        compare(counters[0], "1 / 4");
        compare(FileActions.stripIsolates(counters[1]), "4.0 KB");
        compare(findOne(view.screen, "filesTitle").text, "Files (4)");
        compare(findOne(view.screen, "filesSubtitle").text, "Transfer queue");
        // The ring glides to the batch's progress (1.5 of 4 KB).
        const ring = findOne(view.screen, "progressRing");
        tryCompare(ring, "percentText", "37%");
        SceneStage.updateRecord(1, {progress: 1, speed: 3 * 1048576});
        verify(ring.shownValue < ring.value);
        tryCompare(ring, "percentText", "50%");
    }

    // Updates too small to move the arc by a pixel leave the ring at rest (a
    // batch of many small files updates far more often than the arc shows);
    // a larger one glides, and the end of the batch is always drawn.
    function test_ringRestsBelowAPixel() {
        SceneStage.stageBatch({outgoing: true, peerName: "Phone", files: [
                {name: "big.bin", size: 10000000, status: "inProgress", progress: 0.5, speed: 1048576}
            ]});
        const view = transferScreen(1000);
        const ring = findOne(view.screen, "progressRing");
        tryCompare(ring, "shownValue", 0.5);
        for (let i = 1; i <= 5; ++i)
            SceneStage.updateRecord(0, {progress: 0.5 + i * 0.0001, speed: 1048576});
        // Longer than a glide: a ring that followed would have moved by now.
        wait(250);
        compare(ring.shownValue, 0.5);
        SceneStage.updateRecord(0, {progress: 0.6, speed: 1048576});
        verify(ring.shownValue < ring.value);
        tryCompare(ring, "shownValue", 0.6);
        SceneStage.updateRecord(0, {progress: 0.6001, speed: 1048576});
        wait(250);
        compare(ring.shownValue, 0.6);
        SceneStage.updateRecord(0, {status: "completed", progress: 1, speed: 0});
        tryCompare(ring, "shownValue", 1);
    }

    // A thumbnail only for a picture on disk; the others show their type's icon.
    function test_thumbnails() {
        const paths = SceneStage.makeFiles([
                {name: "shown.png", image: {width: 300, height: 200, color: "#2B50EC"}},
                {name: "notes.txt", size: 20}
            ]);
        SceneStage.stageBatch({outgoing: false, files: [
                {name: "shown.png", size: 100, status: "completed", path: paths[0]},
                {name: "gone.png", size: 100, status: "completed", path: paths[0].replace("shown", "gone")},
                {name: "notes.txt", size: 20, status: "completed", path: paths[1]}
            ]});
        const view = transferScreen(1000);
        const thumbnails = findNamed(view.screen, "thumbnail");
        compare(thumbnails.length, 1);
        tryCompare(thumbnails[0], "status", Image.Ready);
        // Decoded at 120 pixels wide, whatever the picture's own size.
        compare(thumbnails[0].sourceSize.width, 120);
        compare(thumbnails[0].implicitWidth, 120);
    }

    function test_emptyBatch() {
        SceneStage.clearBatch();
        const view = transferScreen(1000);
        compare(findOne(view.screen, "transferTitle").text, "Transfer");
        compare(findOne(view.screen, "emptyText").text, "No active transfers");
        mouseClick(buttonsNamed(view.screen, "BACK TO MAIN MENU")[0]);
        tryCompare(view.app, "currentRoute", "/home");
    }

    function test_visibilityFlagFollowsTheScreen() {
        SceneStage.stageBatch({outgoing: true, files: files(2)});
        compare(TransferProvider.isTransferScreenVisible, false);
        const view = transferScreen(1000);
        compare(TransferProvider.isTransferScreenVisible, true);
        view.app.pop();
        tryCompare(TransferProvider, "isTransferScreenVisible", false);
    }

    function test_largeBatchMakesOnlyTheRowsInView_data() {
        return test_sizes_data();
    }

    function test_largeBatchMakesOnlyTheRowsInView(data) {
        SceneStage.stageBatch({outgoing: true, peerName: "Phone", files: files(2000)});
        const view = transferScreen(data.width);
        const list = findOne(view.screen, "fileList");
        compare(list.count, 2000);
        const made = findNamed(list, "fileRow").length;
        verify(made > 0 && made < 60, made + " rows made");
        // The end of the list is reachable, and still only a screenful is made.
        list.positionViewAtEnd();
        wait(0);
        verify(list.itemAtIndex(1999) !== null);
        verify(findNamed(list, "fileRow").length < 60);
        compare(findOne(view.screen, "filesTitle").text, "Files (2000)");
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

    // A received batch: two pictures and a note completed, a picture failed.
    function stagePictures() {
        const paths = SceneStage.makeFiles([
                {name: "batch/notes.txt", size: 20},
                {name: "batch/first.png", image: {width: 60, height: 40, color: "#2B50EC"}},
                {name: "batch/second.jpg", image: {width: 60, height: 40, color: "#E8875A"}},
                {name: "batch/failed.png", image: {width: 60, height: 40, color: "#159960"}}
            ]);
        SceneStage.stageBatch({outgoing: false, files: [
                {name: "notes.txt", size: 20, status: "completed", path: paths[0]},
                {name: "first.png", size: 2048, status: "completed", path: paths[1]},
                {name: "second.jpg", size: 0, status: "completed", path: paths[2]},
                {name: "failed.png", size: 100, status: "failed", path: paths[3]}
            ]});
        return paths;
    }

    // "View file" on a picture opens the viewer over the batch's completed
    // files at that picture.
    function test_viewFileOpensTheViewer_data() {
        return test_sizes_data();
    }

    function test_viewFileOpensTheViewer(data) {
        const paths = stagePictures();
        const view = transferScreen(data.width);
        const viewer = viewerOf(view.screen);
        const list = findOne(view.screen, "fileList");
        list.positionViewAtIndex(2, ListView.Center);
        wait(0);
        const rows = findNamed(view.screen, "fileRow");
        const second = rows.filter(row => row.fileName === "second.jpg")[0];
        verify(second);
        mouseClick(findOne(second, "viewFile"));
        tryCompare(viewer, "opened", true);
        compare(viewer.items.map(item => item.path), [paths[0], paths[1], paths[2]]);
        compare(viewer.currentIndex, 2);
        // The record's size, or the length on disk when it has none.
        compare(viewer.items[1].size, 2048);
        compare(viewer.items[2].size, FileActions.fileSize(paths[2]));
        verify(viewer.items[2].isImage);
        verify(!viewer.canShare);
        keyClick(Qt.Key_Escape);
        tryCompare(viewer, "visible", false);
        // Escape closed the viewer only; the screen has the keyboard back.
        compare(view.app.currentRoute, "/transfer");
        tryCompare(view.screen, "activeFocus", true);
    }

    function test_galleryStartsAtTheFirstPicture() {
        const paths = stagePictures();
        const view = transferScreen(1000);
        const viewer = viewerOf(view.screen);
        mouseClick(findOne(view.screen, "galleryView"));
        tryCompare(viewer, "opened", true);
        compare(viewer.count, 3);
        compare(viewer.currentIndex, 1);
        compare(viewer.currentItem.path, paths[1]);
    }

    // One picture completed among failures: the viewer shows it alone.
    function test_lonePictureOpensAlone() {
        const paths = SceneStage.makeFiles([{name: "lone/only.png", image: {width: 20, height: 20, color: "#2B50EC"}}]);
        SceneStage.stageBatch({outgoing: false, files: [
                {name: "only.png", size: 50, status: "completed", path: paths[0]},
                {name: "lost.bin", size: 50, status: "failed"}
            ]});
        const view = transferScreen(720);
        const viewer = viewerOf(view.screen);
        mouseClick(findOne(view.screen, "viewFile"));
        tryCompare(viewer, "opened", true);
        compare(viewer.count, 1);
        compare(viewer.currentItem.path, paths[0]);
        compare(viewer.currentItem.name, "only.png");
    }
}
