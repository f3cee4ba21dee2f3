import QtQuick
import QtTest
import Kitewave
import KitewaveTest

// SceneStage moves the program's real state objects: every scripted step shows
// up in the properties and models the screens bind to.
TestCase {
    id: testCase

    name: "Stage"
    width: 400
    height: 300
    visible: true
    when: windowShown

    readonly property string noNetworkText: "No Wi-Fi or hotspot connection found. Please connect both devices to the same Wi-Fi network or enable a Personal Hotspot."

    Instantiator {
        id: peers

        model: DeviceProvider.peers
        delegate: QtObject {
            readonly property string peerId: model.id
            readonly property string name: model.name
            readonly property string ip: model.ip
            readonly property string deviceType: model.deviceType
        }
    }

    Instantiator {
        id: batch

        model: TransferProvider.batchModel
        delegate: QtObject {
            readonly property string fileId: model.id
            readonly property string fileName: model.fileName
            readonly property var fileSize: model.fileSize
            readonly property var transferredBytes: model.transferredBytes
            readonly property double progress: model.progress
            readonly property double speed: model.speed
            readonly property string status: model.status
            readonly property bool isIncoming: model.isIncoming
            readonly property string errorMessage: model.errorMessage
            readonly property string savedPath: model.savedPath
            readonly property string filePath: model.filePath
        }
    }

    Component {
        id: imageComponent

        Image {
            asynchronous: false
        }
    }

    // Waits for a task of the stage; fails the test when it never completes.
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
        SceneStage.setNetwork("");
    }

    function test_network() {
        SceneStage.setNetwork("192.168.1.20");
        verify(DeviceProvider.hasLanIp);
        compare(DeviceProvider.localIp, "192.168.1.20");
        compare(DeviceProvider.localIps, ["192.168.1.20"]);
        SceneStage.setNetwork("");
        verify(!DeviceProvider.hasLanIp);
        compare(DeviceProvider.localIp, "");
    }

    function test_peers() {
        const first = SceneStage.addPeer("Office PC", "windows", "192.168.1.30");
        const second = SceneStage.addPeer("Pixel", "android", "192.168.1.31");
        verify(first !== second);
        compare(peers.count, 2);
        compare(DeviceProvider.warmDiscoveredCount, 2);
        compare(peers.objectAt(0).peerId, first);
        compare(peers.objectAt(0).name, "Office PC");
        compare(peers.objectAt(0).ip, "192.168.1.30");
        compare(peers.objectAt(1).deviceType, "android");

        SceneStage.removePeer(first);
        compare(peers.count, 1);
        compare(peers.objectAt(0).name, "Pixel");

        SceneStage.addPeer("iPad", "ipad", "192.168.1.32");
        SceneStage.clearPeers();
        compare(peers.count, 0);
    }

    function test_modes() {
        SceneStage.setNetwork("192.168.1.20");
        settle(SceneStage.setMode("receiving"));
        verify(DeviceProvider.isAdvertising);
        verify(!DeviceProvider.isDiscovering);

        settle(SceneStage.setMode("searching"));
        verify(DeviceProvider.isDiscovering);
        verify(!DeviceProvider.isAdvertising);
        // Peers added after the mode change stay listed.
        SceneStage.addPeer("Office PC", "windows", "192.168.1.30");
        compare(peers.count, 1);

        settle(SceneStage.setMode("ready"));
        verify(!DeviceProvider.isDiscovering);
        verify(!DeviceProvider.isAdvertising);
        compare(DeviceProvider.errorMessage, "");
    }

    function test_modeWithoutNetworkLeavesTheNoNetworkError() {
        SceneStage.setNetwork("");
        settle(SceneStage.setMode("searching"));
        verify(!DeviceProvider.isDiscovering);
        compare(DeviceProvider.errorMessage, noNetworkText);
    }

    function test_error() {
        SceneStage.setError("Discovery failed: boom");
        compare(DeviceProvider.errorMessage, "Discovery failed: boom");
        SceneStage.setError("");
        compare(DeviceProvider.errorMessage, "");
    }

    function test_outgoingBatch() {
        SceneStage.stageBatch({
            outgoing: true,
            peerName: "Office PC",
            files: [
                {name: "a.pdf", size: 1000, status: "completed", path: "/tmp/a.pdf"},
                {name: "b.mp4", size: 4000, status: "inProgress", progress: 0.25, speed: 2048},
                {name: "c.txt", size: 10, status: "failed", error: "Connection lost"},
                {name: "d.png", size: 10, status: "cancelled"},
                {name: "e.zip", size: 200}
            ]
        });
        compare(TransferProvider.peerName, "Office PC");
        verify(!TransferProvider.isIncomingBatch);
        compare(TransferProvider.batchCount, 5);
        compare(batch.count, 5);
        compare(batch.objectAt(0).fileName, "a.pdf");
        compare(batch.objectAt(0).status, "completed");
        compare(batch.objectAt(0).filePath, "/tmp/a.pdf");
        compare(batch.objectAt(1).status, "inProgress");
        compare(batch.objectAt(1).transferredBytes, 1000);
        compare(batch.objectAt(1).speed, 2048);
        compare(batch.objectAt(2).errorMessage, "Connection lost");
        compare(batch.objectAt(3).errorMessage, "Cancelled");
        compare(batch.objectAt(4).status, "pending");
        verify(!batch.objectAt(4).isIncoming);
        compare(TransferProvider.completedBatchCount, 1);
        compare(TransferProvider.failedBatchCount, 2);
        compare(TransferProvider.cancelledBatchCount, 1);
        verify(TransferProvider.hasActiveBatch);
        compare(TransferProvider.totalBatchBytes, 5220);
        compare(TransferProvider.currentBatchSpeed, 2048);
        compare(TransferProvider.currentActiveFile.fileName, "b.mp4");

        // A second batch replaces the first.
        SceneStage.stageBatch({peerName: "Pixel", files: [{name: "x.jpg", size: 5}]});
        compare(TransferProvider.batchCount, 1);
        compare(TransferProvider.peerName, "Pixel");
        verify(batch.objectAt(0).fileId !== "");
    }

    function test_incomingBatch() {
        let started = 0;
        const count = function () {
            started += 1;
        };
        TransferProvider.transferStarted.connect(count);
        SceneStage.stageBatch({
            outgoing: false,
            peerName: "Pixel",
            files: [{name: "photo.jpg", size: 300, status: "completed", path: "/tmp/photo.jpg"}]
        });
        TransferProvider.transferStarted.disconnect(count);
        compare(started, 1);
        verify(TransferProvider.isIncomingBatch);
        compare(TransferProvider.peerName, "Pixel");
        verify(batch.objectAt(0).isIncoming);
        compare(batch.objectAt(0).savedPath, "/tmp/photo.jpg");
        verify(TransferProvider.isBatchComplete);
        compare(TransferProvider.batchProgress, 1.0);
    }

    function test_updateRecord() {
        SceneStage.stageBatch({
            peerName: "Office PC",
            files: [{name: "a.bin", size: 1000}, {name: "b.bin", size: 1000}, {name: "c.bin", size: 1000}]
        });
        SceneStage.updateRecord(0, {progress: 0.5, speed: 100});
        compare(batch.objectAt(0).status, "inProgress");
        compare(batch.objectAt(0).transferredBytes, 500);
        compare(TransferProvider.transferredBatchBytes, 500);

        SceneStage.updateRecord(0, {status: "paused"});
        compare(batch.objectAt(0).status, "paused");
        compare(batch.objectAt(0).speed, 0);
        SceneStage.updateRecord(0, {status: "inProgress"});
        compare(batch.objectAt(0).status, "inProgress");

        SceneStage.updateRecord(0, {status: "completed", path: "/tmp/a.bin"});
        compare(batch.objectAt(0).status, "completed");
        compare(batch.objectAt(0).transferredBytes, 1000);
        // A completed record takes no more progress, as in the program.
        SceneStage.updateRecord(0, {progress: 0.1});
        compare(batch.objectAt(0).transferredBytes, 1000);

        SceneStage.updateRecord(1, {status: "failed", error: "Disk full"});
        compare(batch.objectAt(1).status, "failed");
        compare(batch.objectAt(1).errorMessage, "Disk full");
        verify(!TransferProvider.isBatchComplete);

        let completions = 0;
        const count = function () {
            completions += 1;
        };
        TransferProvider.batchCompleted.connect(count);
        SceneStage.updateRecord(2, {status: "cancelled"});
        TransferProvider.batchCompleted.disconnect(count);
        compare(batch.objectAt(2).status, "cancelled");
        verify(TransferProvider.isBatchComplete);
        compare(completions, 1);
    }

    function test_updateRecordOutsideTheBatchThrows() {
        SceneStage.stageBatch({peerName: "Office PC", files: [{name: "a.bin", size: 1}]});
        let thrown = false;
        try {
            SceneStage.updateRecord(3, {status: "completed"});
        } catch (error) {
            thrown = true;
        }
        verify(thrown);
        compare(batch.objectAt(0).status, "pending");
    }

    function test_clearBatch() {
        SceneStage.stageBatch({peerName: "Office PC", files: [{name: "a.bin", size: 1}]});
        SceneStage.clearBatch();
        compare(TransferProvider.batchCount, 0);
        compare(batch.count, 0);
        compare(TransferProvider.peerName, "");
    }

    function test_makeFiles() {
        const paths = SceneStage.makeFiles([
            {name: "notes.txt", size: 1536},
            {name: "album/red.png", image: {width: 40, height: 30, color: "#ff0000"}},
            {name: "empty.bin", size: 0}
        ]);
        compare(paths.length, 3);
        verify(paths[0].endsWith("/notes.txt"));
        verify(paths[1].endsWith("/album/red.png"));
        const image = createTemporaryObject(imageComponent, testCase, {source: "file://" + paths[1]});
        compare(image.status, Image.Ready);
        compare(image.implicitWidth, 40);
        compare(image.implicitHeight, 30);
    }

    function test_reset() {
        SceneStage.setNetwork("192.168.1.20");
        settle(SceneStage.setMode("searching"));
        SceneStage.addPeer("Office PC", "windows", "192.168.1.30");
        SceneStage.setError("Discovery failed: boom");
        SceneStage.stageBatch({peerName: "Office PC", files: [{name: "a.bin", size: 1}]});

        const task = SceneStage.reset();
        compare(peers.count, 0);
        compare(batch.count, 0);
        compare(DeviceProvider.errorMessage, "");
        settle(task);
        verify(!DeviceProvider.isDiscovering);
        verify(!DeviceProvider.isAdvertising);
    }
}
