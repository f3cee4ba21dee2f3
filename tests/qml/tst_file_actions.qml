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
