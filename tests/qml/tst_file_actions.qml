import QtQuick
import QtTest
import Kitewave
import KitewaveTest

// FileActions on real files made by the stage: facts of a path, a drop
// expanded off the event loop, and the recent files joined from the
// transfer state.
TestCase {
    id: testCase

    name: "FileActions"
    when: windowShown

    // What a task of FileActions yields; fails the test when it never completes.
    function result(task) {
        const box = {done: false, value: undefined};
        task.then(function (value) {
            box.done = true;
            box.value = value;
        });
        tryVerify(function () {
            return box.done;
        }, 10000);
        return box.value;
    }

    function cleanup() {
        result(SceneStage.reset());
    }

    function test_facts() {
        const paths = SceneStage.makeFiles([{name: "facts/Report.PDF", size: 1536}]);
        const url = "file://" + paths[0];
        compare(FileActions.localPath(url), paths[0]);
        verify(FileActions.exists(url));
        compare(FileActions.fileSize(paths[0]), 1536);
        compare(FileActions.fileName(url), "Report.PDF");
        compare(FileActions.baseType(paths[0]), "PDF");
        compare(FileActions.extension(paths[0]), ".pdf");
        compare(FileActions.fileSize(paths[0] + ".missing"), -1);
        verify(!FileActions.exists(paths[0] + ".missing"));
        compare(FileActions.stripIsolates(FileActions.formatFileSize(1536)), "1.5 KB");
        compare(FileActions.isolate("1.5 KB"), "\u20661.5 KB\u2069");
    }

    // One path described as the recent files are: the kind tests, the length
    // and date on disk; a missing file is described with size 0.
    function test_describeFile_data() {
        return [
            {tag: "document", name: "describe/Annual Report.PDF", size: 1536, url: false,
             ext: ".pdf", formatted: "1.5 KB", kinds: [false, false, false, true]},
            {tag: "picture by URL", name: "describe/Holiday #1.jpg", size: 0, url: true,
             ext: ".jpg", formatted: "", kinds: [true, false, false, false]},
            {tag: "song", name: "describe/song.opus", size: 10, url: false,
             ext: ".opus", formatted: "10 B", kinds: [false, false, true, false]},
            {tag: "video without a dotted stem", name: "describe/clip.tar.mkv", size: 2048, url: false,
             ext: ".mkv", formatted: "2.0 KB", kinds: [false, true, false, false]},
            {tag: "no extension", name: "describe/README", size: 3, url: false,
             ext: "", formatted: "3 B", kinds: [false, false, false, false]}
        ];
    }

    function test_describeFile(data) {
        const spec = data.size > 0 ? {name: data.name, size: data.size}
                                   : {name: data.name, image: {width: 6, height: 4, color: "green"}};
        const path = SceneStage.makeFiles([spec])[0];
        const before = Date.now();
        const item = FileActions.describeFile(data.url ? "file://" + path.split("/").map(encodeURIComponent).join("/")
                                                       : path);
        compare(item.path, path);
        compare(item.name, data.name.slice(data.name.lastIndexOf("/") + 1));
        const length = FileActions.fileSize(path);
        verify(length > 0);
        compare(item.size, length);
        compare(FileActions.stripIsolates(item.formattedSize),
                data.formatted !== "" ? data.formatted : FileActions.stripIsolates(FileActions.formatFileSize(length)));
        compare(item.extension, data.ext);
        compare([item.isImage, item.isVideo, item.isAudio, item.isDocument], data.kinds);
        // Written just now by the stage.
        verify(Math.abs(item.modified.getTime() - before) < 60000, String(item.modified));

        const gone = FileActions.describeFile(path + ".gone");
        compare(gone.path, path + ".gone");
        compare(gone.size, 0);
        compare(gone.name, item.name + ".gone");
        compare(gone.extension, ".gone");
        verify(!gone.isImage);
    }

    function test_expandDrop() {
        const paths = SceneStage.makeFiles([
            {name: "drop/first.txt", size: 1},
            {name: "drop/album/b.png", image: {width: 4, height: 4, color: "red"}},
            {name: "drop/album/a.txt", size: 2},
            {name: "drop/album/deep/c.txt", size: 3},
            {name: "drop/last.txt", size: 4}
        ]);
        const folder = paths[1].substring(0, paths[1].lastIndexOf("/"));
        const drop = result(FileActions.expandDrop(["file://" + paths[0], "file://" + folder,
                                                    paths[4], paths[0] + ".gone"]));
        compare(drop.files, [paths[0], paths[2], paths[1], paths[3], paths[4]]);
        compare(drop.folders, 1);
        compare(drop.expandedFiles, 3);
        compare(drop.unreadable, 1);
    }

    function test_recentFilesJoinTheCompletedTransfers() {
        const paths = SceneStage.makeFiles([
            {name: "recent/sent.pdf", size: 2048},
            {name: "recent/holiday.jpg", image: {width: 8, height: 8, color: "blue"}}
        ]);
        SceneStage.stageBatch({
            peerName: "Office PC",
            files: [
                {name: "sent.pdf", size: 2048, status: "completed", path: paths[0]},
                {name: "holiday.jpg", size: 0, status: "completed", path: paths[1]},
                {name: "never.txt", size: 5, status: "failed", path: paths[0] + ".x"}
            ]
        });
        const items = result(FileActions.loadRecentFiles());
        const byName = {};
        for (let i = 0; i < items.length; ++i)
            byName[items[i].name] = items[i];
        verify(byName["sent.pdf"]);
        compare(byName["sent.pdf"].path, paths[0]);
        compare(byName["sent.pdf"].size, 2048);
        compare(byName["sent.pdf"].extension, ".pdf");
        verify(byName["sent.pdf"].isDocument);
        compare(FileActions.stripIsolates(byName["sent.pdf"].formattedSize), "2.0 KB");
        verify(byName["holiday.jpg"].isImage);
        // Recorded as 0 bytes: the length on disk is shown.
        compare(byName["holiday.jpg"].size, FileActions.fileSize(paths[1]));
        verify(!byName["never.txt"]);
        verify(items.length <= 10);
        for (let j = 1; j < items.length; ++j)
            verify(items[j - 1].modified >= items[j].modified);
    }
}
