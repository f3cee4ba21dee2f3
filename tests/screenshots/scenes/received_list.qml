import QtQuick
import Kitewave
import KitewaveTest

// The received files: pictures with their thumbnails and a card of every
// other kind (video, song, archive, document, anything else), newest first,
// with the companion banner for the documents.
Item {
    id: scene

    property int captureDelay: 900
    // 18:45 on 2 May 2024, and minutes before it.
    readonly property real base: new Date(2024, 4, 2, 18, 45).getTime()

    function at(minutes) {
        return base - minutes * 60000;
    }

    Loader {
        id: app

        anchors.fill: parent
        active: false
        sourceComponent: KitewaveApp {
            initialRoute: "/received_files"
        }
    }

    Component.onCompleted: {
        SceneStage.makeReceivedFiles([
            {name: "Harbour at dusk.jpg", image: {width: 320, height: 240, color: "#E68A00"}, modified: at(0)},
            {name: "Birthday clip.mp4", size: 18400000, modified: at(7)},
            {name: "Mountain trail panorama from the northern ridge at sunrise.png",
             image: {width: 400, height: 160, color: "#159960"}, modified: at(63)},
            {name: "Demo tape.mp3", size: 4200000, modified: at(180)},
            {name: "Project backup.zip", size: 96500000, modified: at(1500)},
            {name: "Lease agreement.pdf", size: 310000, modified: at(2900)},
            {name: "firmware.bin", size: 2048, modified: at(4400)},
            {name: "Team photo.png", image: {width: 200, height: 200, color: "#2B50EC"}, modified: at(9000)}
        ]);
        app.active = true;
    }
}
