import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The received files screen over real files in the download folder of the
// test home, opened from the home screen as the program does.
TestCase {
    id: testCase

    name: "ReceivedFilesScreen"
    width: 1000
    height: 680
    visible: true
    when: windowShown

    Component {
        id: appComponent

        KitewaveApp {}
    }

    SignalSpy {
        id: openedSpy

        signalName: "opened"
    }

    // 10:00 on 14 March 2024, and minutes before it: stable and in order.
    readonly property real base: new Date(2024, 2, 14, 10, 0).getTime()

    function minutesBefore(minutes) {
        return base - minutes * 60000;
    }

    function init() {
        openedSpy.clear();
        openedSpy.target = null;
    }

    function cleanup() {
        SceneStage.clearReceivedFiles();
    }

    // The usual folder: a report, a picture and a note, newest first
    // beach.png, notes.txt, annual-report.pdf.
    function stageMixed() {
        return SceneStage.makeReceivedFiles([
            {name: "annual-report.pdf", size: 2048, modified: minutesBefore(30)},
            {name: "beach.png", image: {width: 40, height: 30, color: "#2B50EC"}, modified: minutesBefore(10)},
            {name: "notes.txt", size: 100, modified: minutesBefore(20)}
        ]);
    }

    // The header's line for `count` files of these paths.
    function countLine(count, paths) {
        const total = paths.reduce((sum, path) => sum + FileActions.fileSize(path), 0);
        return (count === 1 ? "1 file" : count + " files") + " \u2022 " + FileActions.formatFileSize(total);
    }

    function findNamed(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function part(screen, name) {
        const found = findNamed(screen, name);
        verify(found, "no " + name);
        return found;
    }

    // The home screen with the received files opened from its button, once
    // the screen has listed the folder.
    function openScreen() {
        const app = createTemporaryObject(appComponent, testCase, {
            initialRoute: "/home",
            width: testCase.width,
            height: testCase.height
        });
        verify(app);
        tryCompare(app.navigator, "busy", false);
        mouseClick(part(app.navigator.currentItem, "receivedFilesButton"));
        tryCompare(app, "currentRoute", "/received_files");
        tryCompare(app.navigator, "busy", false);
        const screen = app.navigator.currentItem;
        tryCompare(screen.files, "loading", false);
        openedSpy.target = screen;
        return {app: app, screen: screen};
    }

    function shownNames(screen) {
        const list = part(screen, "fileList");
        const names = [];
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            const card = list.itemAtIndex(i);
            verify(card, "no card " + i);
            names.push(card.fileName);
        }
        return names;
    }

    function type(field, text) {
        field.forceActiveFocus();
        for (const c of text)
            keyClick(c);
    }

    function card(screen, index) {
        const list = part(screen, "fileList");
        list.positionViewAtIndex(index, ListView.Contain);
        const found = list.itemAtIndex(index);
        verify(found, "no card " + index);
        return found;
    }

    function test_listsAllFilesWithTheirTotals() {
        const paths = stageMixed();
        const s = openScreen();
        verify(findNamed(s.screen, "keyTarget").activeFocus, "the screen takes the keyboard focus");
        compare(shownNames(s.screen), ["beach.png", "notes.txt", "annual-report.pdf"]);
        compare(part(s.screen, "countLine").text, countLine(3, paths));
        const report = card(s.screen, 2);
        compare(findNamed(report, "fileDetail").text,
                FileActions.formatFileSize(2048) + " \u2022 " + FileActions.isolate("14/3/2024 09:30"));
        // The picture's thumbnail is decoded; the others show their kind.
        tryVerify(() => card(s.screen, 0).showsThumbnail);
        verify(!findNamed(card(s.screen, 0), "kindTile").visible);
        verify(findNamed(report, "kindTile").visible);
        compare(findNamed(report, "kindIcon").text, "description");
        verify(!part(s.screen, "emptyState").visible);
    }

    function test_searchIgnoresCaseAndBlanks() {
        const paths = stageMixed();
        const s = openScreen();
        const field = part(s.screen, "searchField");
        const clear = part(s.screen, "clearSearchButton");
        verify(!clear.visible);
        type(field, "  REPORT ");
        compare(field.text, "  REPORT ");
        compare(s.screen.files.query, "REPORT");
        compare(shownNames(s.screen), ["annual-report.pdf"]);
        // The header still counts every file.
        compare(part(s.screen, "countLine").text, countLine(3, paths));
        verify(clear.visible);
        mouseClick(clear);
        compare(field.text, "");
        compare(s.screen.files.query, "");
        verify(!clear.visible);
        compare(shownNames(s.screen).length, 3);
        // Blanks alone search nothing and offer no clear button.
        type(field, "   ");
        verify(!clear.visible);
        compare(s.screen.files.count, 3);
    }

    function test_searchWithoutMatchShowsTheEmptyState() {
        const paths = stageMixed();
        const s = openScreen();
        type(part(s.screen, "searchField"), "zebra");
        verify(!part(s.screen, "fileList").visible);
        verify(part(s.screen, "emptyState").visible);
        compare(part(s.screen, "emptyTitle").text, "No files received yet");
        compare(part(s.screen, "countLine").text, countLine(3, paths));
    }

    function test_banner_data() {
        return [
            {tag: "a zip hidden by the search", names: ["photo.png", "pack.zip"], query: "photo", shown: true},
            {tag: "a text", names: ["song.mp3", "read.txt"], query: "", shown: true},
            {tag: "no document", names: ["photo.png", "song.mp3"], query: "", shown: false}
        ];
    }

    function test_banner(data) {
        SceneStage.makeReceivedFiles(data.names.map(name => name.endsWith(".png")
            ? {name: name, image: {width: 20, height: 20, color: "#E68A00"}} : {name: name, size: 10}));
        let s = openScreen();
        type(part(s.screen, "searchField"), data.query);
        const banner = part(s.screen, "companionBanner");
        tryCompare(banner, "visible", data.shown);
        if (!data.shown)
            return;
        compare(part(s.screen, "bannerTitle").text, "Read in Leafmoor");
        mouseClick(part(s.screen, "bannerCloseButton"));
        verify(!banner.visible);
        // A refresh keeps it closed on this visit.
        mouseClick(part(s.screen, "headerRefreshButton"));
        tryCompare(s.screen.files, "loading", false);
        verify(!banner.visible);
        // The next visit shows it again.
        keyClick(Qt.Key_Escape);
        tryCompare(s.app, "currentRoute", "/home");
        tryCompare(s.app.navigator, "busy", false);
        mouseClick(part(s.app.navigator.currentItem, "receivedFilesButton"));
        tryCompare(s.app, "currentRoute", "/received_files");
        tryCompare(s.app.navigator, "busy", false);
        tryCompare(part(s.app.navigator.currentItem, "companionBanner"), "visible", true);
    }

    function test_spaceWithNothingShownDoesNothing() {
        const s = openScreen();
        compare(s.screen.files.count, 0);
        s.screen.takeFocus();
        keyClick(Qt.Key_Space);
        compare(openedSpy.count, 0);
        compare(s.app.currentRoute, "/received_files");
    }

    function test_spaceOpensTheFirstMatchInTheViewer() {
        stageMixed();
        SceneStage.makeReceivedFiles([
            {name: "beach-2.png", image: {width: 20, height: 20, color: "#159960"}, modified: minutesBefore(40)}
        ]);
        const s = openScreen();
        type(part(s.screen, "searchField"), "BEACH-");
        compare(s.screen.files.count, 1);
        s.screen.takeFocus();
        keyClick(Qt.Key_Space);
        compare(openedSpy.count, 1);
        compare(openedSpy.signalArguments[0][0].name, "beach-2.png");
        // A picture opens in the viewer alone: nothing to browse, nothing to share.
        const viewer = findChild(s.screen, "mediaViewer");
        verify(viewer);
        tryCompare(viewer, "opened", true);
        compare(viewer.currentItem.name, "beach-2.png");
        compare(viewer.count, 1);
        verify(!viewer.canShare);
        keyClick(Qt.Key_Escape);
        tryCompare(viewer, "visible", false);
        compare(s.app.currentRoute, "/received_files");
        // Escape again closes the screen.
        keyClick(Qt.Key_Escape);
        tryCompare(s.app, "currentRoute", "/home");
    }

    function test_tappingACardOpensIt() {
        stageMixed();
        const s = openScreen();
        mouseClick(card(s.screen, 0));
        compare(openedSpy.count, 1);
        compare(openedSpy.signalArguments[0][0].name, "beach.png");
        const viewer = findChild(s.screen, "mediaViewer");
        tryCompare(viewer, "opened", true);
        viewer.close();
        tryCompare(viewer, "visible", false);
    }

    function openDeleteDialog(s, index) {
        mouseClick(findNamed(card(s.screen, index), "deleteButton"));
        const dialog = findChild(s.screen, "deleteDialog");
        verify(dialog);
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    function test_deleteAsksFirst_data() {
        return [
            {tag: "cancel", how: "cancel"},
            {tag: "escape", how: "escape"},
            {tag: "press outside", how: "outside"}
        ];
    }

    function test_deleteAsksFirst(data) {
        const paths = stageMixed();
        const s = openScreen();
        const dialog = openDeleteDialog(s, 2);
        compare(dialog.title, "Delete File?");
        compare(FileActions.stripIsolates(findNamed(dialog.contentItem, "deleteText").text),
                "Are you sure you want to delete \"annual-report.pdf\"? This cannot be undone.");
        if (data.how === "cancel")
            mouseClick(findNamed(dialog.contentItem, "deleteCancelButton"));
        else if (data.how === "escape")
            keyClick(Qt.Key_Escape);
        else
            mouseClick(s.app, 5, 5);
        tryCompare(dialog, "visible", false);
        verify(FileActions.exists(paths[0]));
        compare(s.screen.files.count, 3);
        compare(s.app.currentRoute, "/received_files");
    }

    function test_deleteConfirmedRemovesTheFile() {
        const paths = stageMixed();
        const s = openScreen();
        const dialog = openDeleteDialog(s, 2);
        mouseClick(findNamed(dialog.contentItem, "deleteConfirmButton"));
        tryCompare(dialog, "visible", false);
        tryVerify(() => !FileActions.exists(paths[0]));
        tryCompare(s.screen.files, "loading", false);
        tryCompare(s.screen.files, "count", 2);
        compare(shownNames(s.screen), ["beach.png", "notes.txt"]);
        compare(part(s.screen, "countLine").text, countLine(2, paths.slice(1)));
    }

    function test_deletingTheLastDocumentHidesTheBanner() {
        SceneStage.makeReceivedFiles([
            {name: "pack.zip", size: 10, modified: minutesBefore(5)},
            {name: "song.mp3", size: 10, modified: minutesBefore(9)}
        ]);
        const s = openScreen();
        const banner = part(s.screen, "companionBanner");
        tryCompare(banner, "visible", true);
        const dialog = openDeleteDialog(s, 0);
        mouseClick(findNamed(dialog.contentItem, "deleteConfirmButton"));
        tryCompare(s.screen.files, "count", 1);
        tryCompare(banner, "visible", false);
    }

    function test_deleteThatFailsShowsTheError() {
        SceneStage.makeReceivedFiles([{name: "report.pdf", size: 10}]);
        const s = openScreen();
        compare(s.screen.files.count, 1);
        // A folder with something in it now stands where the file was.
        SceneStage.clearReceivedFiles();
        SceneStage.makeReceivedFiles([{name: "report.pdf/inside.txt", size: 1}]);
        const dialog = openDeleteDialog(s, 0);
        mouseClick(findNamed(dialog.contentItem, "deleteConfirmButton"));
        const bar = findChild(s.screen, "messageBar");
        tryCompare(bar, "showing", true);
        verify(bar.text.startsWith("Error deleting file: "), bar.text);
        verify(bar.text.length > "Error deleting file: ".length);
        compare(String(bar.barColor), String(AppColors.danger));
        // The list is not listed again.
        compare(s.screen.files.loading, false);
        compare(s.screen.files.count, 1);
        bar.hide();
    }

    function test_foldersOnlyShowTheEmptyState() {
        SceneStage.makeReceivedFiles([
            {name: "Album", folder: true},
            {name: "Docs/inner.pdf", size: 5000}
        ]);
        const s = openScreen();
        verify(part(s.screen, "emptyState").visible);
        verify(!part(s.screen, "fileList").visible);
        compare(part(s.screen, "countLine").text, "No files \u2022 " + FileActions.formatFileSize(0));
        compare(FileActions.stripIsolates(part(s.screen, "countLine").text), "No files \u2022 0 B");
        verify(!part(s.screen, "companionBanner").visible);
        // Its first button goes back to where the screen was opened from.
        mouseClick(part(s.screen, "emptyReadyButton"));
        tryCompare(s.app, "currentRoute", "/home");
    }

    function test_refreshShowsNewFiles() {
        const s = openScreen();
        compare(s.screen.files.count, 0);
        SceneStage.makeReceivedFiles([{name: "late.bin", size: 1}]);
        compare(s.screen.files.count, 0);
        mouseClick(part(s.screen, "emptyRefreshButton"));
        tryCompare(s.screen.files, "count", 1);
        verify(part(s.screen, "fileList").visible);
    }
}
