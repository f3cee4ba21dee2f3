import QtQuick
import Kitewave

// The page behind the splash, home, received files and settings screens: the
// ambient page colour with the sketchbook paper on it (a blue blob at the top
// left, a green one at the bottom right, a dot grid with a 26-pixel step), and
// the content above, filling the same space. Everything here is static scene
// geometry; the paper changes only with the brightness.
Item {
    id: root

    default property alias content: contentArea.data

    Rectangle {
        anchors.fill: parent
        color: AppTheme.ambientBackground
    }

    Item {
        id: paper

        anchors.fill: parent
        clip: true

        Rectangle {
            readonly property real blobRadius: 0.36 * root.width

            x: 0.12 * root.width - blobRadius
            y: 0.08 * root.height - blobRadius
            width: 2 * blobRadius
            height: width
            radius: blobRadius
            color: AppTheme.paperBlue
        }
        Rectangle {
            readonly property real blobRadius: 0.34 * root.width

            x: 0.88 * root.width - blobRadius
            y: 0.85 * root.height - blobRadius
            width: 2 * blobRadius
            height: width
            radius: blobRadius
            color: AppTheme.paperGreen
        }

        // The dot grid: one 26-pixel tile holds a dot of radius 1.15 at
        // (14, 14), so the dots sit at 14, 40, 66, ... from the top left. The
        // two tiles cross-fade when the brightness flips.
        Image {
            anchors.fill: parent
            source: "paper-dots-light.png"
            fillMode: Image.Tile
            horizontalAlignment: Image.AlignLeft
            verticalAlignment: Image.AlignTop
            opacity: AppTheme.dark ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: AppTheme.themeChangeDuration } }
        }
        Image {
            anchors.fill: parent
            source: "paper-dots-dark.png"
            fillMode: Image.Tile
            horizontalAlignment: Image.AlignLeft
            verticalAlignment: Image.AlignTop
            opacity: AppTheme.dark ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: AppTheme.themeChangeDuration } }
        }
    }

    Item {
        id: contentArea

        anchors.fill: parent
    }
}
