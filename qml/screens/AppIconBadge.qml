import QtQuick
import Kitewave

// The application icon on a white disc inside a circle of the accent
// gradient: the ring is `ringWidth` wide, with an optional white border.
Item {
    id: badge

    property real size: 104
    property real ringWidth: size * 0.12
    property real borderWidth: 0

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        border.color: Qt.rgba(1, 1, 1, 0.8)
        border.width: badge.borderWidth
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppColors.accent }
            GradientStop { position: 1; color: AppColors.accentEnd }
        }
    }

    Rectangle {
        id: disc

        anchors.centerIn: parent
        width: badge.size - 2 * (badge.ringWidth + badge.borderWidth)
        height: width
        radius: width / 2
        color: "#FFFFFF"

        Image {
            anchors.centerIn: parent
            width: disc.width * 0.72
            height: width
            source: "qrc:/icons/app_icon.png"
            sourceSize.width: 2 * width
            sourceSize.height: 2 * height
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }
}
