import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The recent file card and the transfer status bar, on real files and the
// scripted transfer state.
TestCase {
    id: testCase

    name: "DialogsCards"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: cardComponent

        RecentFileCard {}
    }

    Component {
        id: statusBarComponent

        TransferStatusBar {
            width: 500
        }
    }

    SignalSpy {
        id: sendSpy
    }

    SignalSpy {
        id: openSpy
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

    function cleanup() {
        settle(SceneStage.reset());
    }

    function item(path, flags) {
        const name = path.slice(path.lastIndexOf("/") + 1);
        return Object.assign({ path: path, name: name, size: 2048, modified: 0, extension: "",
                               formattedSize: "2.0 KB", isImage: false, isVideo: false, isAudio: false,
                               isDocument: false }, flags || {});
    }

    function makeCard(entry, index) {
        const card = createTemporaryObject(cardComponent, testCase, { item: entry, index: index || 0 });
        sendSpy.clear();
        sendSpy.target = card;
        sendSpy.signalName = "sendRequested";
        openSpy.clear();
        openSpy.target = card;
        openSpy.signalName = "openRequested";
        return card;
    }

    // --- Recent file card -------------------------------------------------------

    function test_cardSize() {
        const card = makeCard(item("/nowhere/a.txt"));
        compare(card.width, 148);
        compare(card.height, 172);
    }

    function test_placeholderChoice_data() {
        return [
            { tag: "video", flags: { isVideo: true }, kind: "video", from: "#EC4899", to: "#831843", icon: "play_arrow" },
            { tag: "audio", flags: { isAudio: true }, kind: "audio", from: "#F59E0B", to: "#78350F", icon: "music_note" },
            { tag: "document", flags: { isDocument: true }, kind: "document", from: "#06B6D4", to: "#164E63", icon: "description" },
            { tag: "other", flags: {}, kind: "other", from: "#3B5BFE", to: "#1E3A8A", icon: "insert_drive_file" },
            // A picture that is gone shows the plain file.
            { tag: "missing image", flags: { isImage: true }, kind: "other", from: "#3B5BFE", to: "#1E3A8A", icon: "insert_drive_file" },
            // The tests run in order: video before audio before document.
            { tag: "video and audio", flags: { isVideo: true, isAudio: true }, kind: "video", from: "#EC4899", to: "#831843", icon: "play_arrow" },
            { tag: "audio and document", flags: { isAudio: true, isDocument: true }, kind: "audio", from: "#F59E0B", to: "#78350F", icon: "music_note" }
        ];
    }

    function test_placeholderChoice(data) {
        const card = makeCard(item("/nowhere/file.bin", data.flags));
        compare(card.kind, data.kind);
        verify(!card.showsThumbnail);
        const placeholder = find(card.background, "placeholder");
        verify(placeholder.visible);
        const stops = placeholder.data[0].fillGradient.stops;
        verify(Qt.colorEqual(stops[0].color, data.from));
        verify(Qt.colorEqual(stops[1].color, data.to));
        const icon = find(card.background, "placeholderIcon");
        compare(icon.name, data.icon);
        verify(Qt.colorEqual(icon.color, "#FFFFFF"));
        compare(icon.opacity, 0.85);
    }

    function test_existingImageShowsItsThumbnail() {
        const paths = SceneStage.makeFiles([{ name: "beach.png", image: { width: 640, height: 480, color: "#3399CC" } }]);
        const card = makeCard(item(paths[0], { isImage: true }));
        const thumbnail = find(card.background, "thumbnail");
        verify(thumbnail.asynchronous);
        compare(thumbnail.sourceSize.width, 280);
        tryCompare(card, "showsThumbnail", true);
        verify(!find(card.background, "placeholder").visible);
    }

    function test_undecodableImageShowsThePlaceholder() {
        const paths = SceneStage.makeFiles([{ name: "broken.png", size: 300 }]);
        const card = makeCard(item(paths[0], { isImage: true }));
        const thumbnail = find(card.background, "thumbnail");
        tryCompare(thumbnail, "status", Image.Error);
        verify(!card.showsThumbnail);
        verify(find(card.background, "placeholder").visible);
    }

    function test_texts_data() {
        return [
            { tag: "file", formattedSize: "2.0 KB", line: "Kitewave \u2022 \u20662.0 KB\u2069" },
            { tag: "no size", formattedSize: "", line: "Kitewave" }
        ];
    }

    function test_texts(data) {
        const card = makeCard(item("/nowhere/Quarterly report.pdf", { formattedSize: data.formattedSize }));
        compare(find(card.contentItem, "recentName").text, "Quarterly report.pdf");
        compare(find(card.contentItem, "recentName").maximumLineCount, 2);
        compare(find(card.contentItem, "recentSize").text, data.line);
        compare(card.Accessible.name, "Quarterly report.pdf");
    }

    function test_sendOnlyAFileThatExists() {
        const paths = SceneStage.makeFiles([{ name: "notes.txt", size: 10 }]);
        const present = makeCard(item(paths[0]));
        mouseClick(find(present.contentItem, "recentSendButton"));
        compare(sendSpy.count, 1);
        compare(sendSpy.signalArguments[0][0], paths[0]);
        compare(openSpy.count, 0);

        const gone = makeCard(item(paths[0] + ".gone"));
        mouseClick(find(gone.contentItem, "recentSendButton"));
        compare(sendSpy.count, 0);
        compare(openSpy.count, 0);
    }

    function test_tapAsksToOpenAtItsIndex() {
        const card = makeCard(item("/nowhere/a.txt"), 3);
        mouseClick(card, 40, 40);
        compare(openSpy.count, 1);
        compare(openSpy.signalArguments[0][0], 3);
        compare(sendSpy.count, 0);
    }

    // --- Transfer status bar ----------------------------------------------------

    function test_statusBarHiddenWithoutATransfer() {
        const statusBar = createTemporaryObject(statusBarComponent, testCase);
        verify(!statusBar.visible);
        compare(statusBar.implicitHeight, 0);
    }

    function test_statusBarText_data() {
        return [
            { tag: "one file", files: [{ name: "a.txt", size: 1000 }], text: "a.txt" },
            { tag: "two files", files: [{ name: "a.txt", size: 1000 }, { name: "b.txt", size: 1000 }], text: "a.txt (0/2)" },
            {
                tag: "three files, one done", text: "b.txt (1/3)",
                files: [{ name: "a.txt", size: 1000, status: "completed" },
                        { name: "b.txt", size: 1000, status: "inProgress", progress: 0.5 },
                        { name: "c.txt", size: 1000 }]
            }
        ];
    }

    function test_statusBarText(data) {
        const statusBar = createTemporaryObject(statusBarComponent, testCase);
        SceneStage.stageBatch({ outgoing: true, peerName: "Office PC", files: data.files });
        verify(statusBar.visible);
        verify(statusBar.implicitHeight > 0);
        compare(statusBar.statusText, data.text);
        compare(find(statusBar, "statusBarText").text, data.text);
        compare(statusBar.progress, TransferProvider.batchProgress);
    }

    function test_statusBarFollowsTheBatch() {
        const statusBar = createTemporaryObject(statusBarComponent, testCase);
        SceneStage.stageBatch({ outgoing: true, peerName: "Office PC",
                                files: [{ name: "a.txt", size: 1000 }, { name: "b.txt", size: 1000 }] });
        compare(statusBar.statusText, "a.txt (0/2)");
        SceneStage.updateRecord(0, { status: "completed" });
        compare(statusBar.statusText, "b.txt (1/2)");
        SceneStage.updateRecord(1, { progress: 0.5 });
        compare(statusBar.progress, 0.75);
        const fill = find(statusBar, "statusBarFill");
        const track = find(statusBar, "statusBarTrack");
        compare(track.height, 6);
        tryCompare(fill, "width", track.width * 0.75);
        verify(Qt.colorEqual(fill.color, "#2B50EC"));

        SceneStage.clearBatch();
        verify(!statusBar.visible);
        compare(statusBar.implicitHeight, 0);
    }

    function test_statusBarArrowAsksToOpen() {
        const statusBar = createTemporaryObject(statusBarComponent, testCase);
        SceneStage.stageBatch({ outgoing: true, peerName: "Office PC", files: [{ name: "a.txt", size: 1000 }] });
        openSpy.clear();
        openSpy.target = statusBar;
        openSpy.signalName = "openRequested";
        statusBar.height = statusBar.implicitHeight;
        mouseClick(find(statusBar, "statusBarOpen"));
        compare(openSpy.count, 1);
    }
}
