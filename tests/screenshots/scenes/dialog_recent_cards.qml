import QtQuick
import Kitewave
import KitewaveTest

// Recent file cards: a picture, a video, a song, a document, another file and
// a picture that was deleted meanwhile (its placeholder).
Item {
    id: scene

    property var items: []

    AmbientBackground {
        anchors.fill: parent

        Flow {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 22

            Repeater {
                model: scene.items

                RecentFileCard {
                    required property var modelData
                    required index

                    item: modelData
                }
            }
        }
    }

    function entry(path, formattedSize, flags) {
        return Object.assign({ path: path, name: path.slice(path.lastIndexOf("/") + 1), size: 0, modified: 0,
                               extension: "", formattedSize: formattedSize, isImage: false, isVideo: false,
                               isAudio: false, isDocument: false }, flags);
    }

    Component.onCompleted: {
        const paths = SceneStage.makeFiles([
            { name: "Sunset over the bay.jpg", image: { width: 560, height: 420, color: "#E8875A" } },
            { name: "Holiday clip.mp4", size: 4096 },
            { name: "Morning song.mp3", size: 2048 },
            { name: "Quarterly report with a very long name.pdf", size: 1024 },
            { name: "backup.zip", size: 512 }
        ]);
        items = [
            entry(paths[0], "38.2 KB", { isImage: true }),
            entry(paths[1], "24.6 MB", { isVideo: true }),
            entry(paths[2], "4.1 MB", { isAudio: true }),
            entry(paths[3], "812.0 KB", { isDocument: true }),
            entry(paths[4], "1.2 GB", {}),
            entry(paths[0].replace("Sunset over the bay.jpg", "Deleted photo.png"), "2.3 MB", { isImage: true })
        ];
    }
}
