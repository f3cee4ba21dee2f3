import QtQuick
import Kitewave

// The leading image of a file: a thumbnail for a picture that exists, decoded
// off the event loop at 100 x 100 and cropped to fill, with rounded corners of
// 10; otherwise, or while it decodes, or when decoding fails, the badge of the
// file's type: a gradient square with the type's icon in white at 53 % of its
// size. `faceColor` is the colour of the card around it (the thumbnail's
// corners are cut in that colour).
Item {
    id: root

    property string path
    property string type
    property bool exists: false
    property bool thumbnails: true
    property real size: 42
    property color faceColor: AppColors.surface

    readonly property var badge: FileTokenLogic.badge(type)
    readonly property bool wantsThumbnail: thumbnails && exists && FileTokenLogic.isPicture(type)
    readonly property bool showsThumbnail: wantsThumbnail && thumbnail.status === Image.Ready

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        objectName: "typeBadge"
        anchors.fill: parent
        visible: !root.showsThumbnail
        radius: FileTokenLogic.badgeRadius(root.size)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.badge.from }
            GradientStop { position: 1; color: root.badge.to }
        }

        MaterialIcon {
            anchors.centerIn: parent
            name: root.badge.icon
            size: Math.round(root.size * 0.53)
            color: "white"
        }
    }

    Image {
        id: thumbnail

        objectName: "thumbnail"
        anchors.fill: parent
        visible: root.showsThumbnail
        asynchronous: true
        sourceSize: Qt.size(100, 100)
        fillMode: Image.PreserveAspectCrop
        smooth: true
        source: root.wantsThumbnail ? root.fileUrl(root.path) : ""
    }

    // Rounds the thumbnail's corners: a ring in the card's colour whose inner
    // edge is the rounded square of radius 10.
    Rectangle {
        readonly property real ring: 6

        visible: root.showsThumbnail
        anchors.fill: parent
        anchors.margins: -ring
        radius: 10 + ring
        color: "transparent"
        border.color: root.faceColor
        border.width: ring
    }

    function fileUrl(path) {
        return "file://" + String(path).split("/").map(encodeURIComponent).join("/");
    }
}
