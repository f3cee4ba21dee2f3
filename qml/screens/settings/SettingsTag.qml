import QtQuick
import QtQuick.Controls
import Kitewave

// A small tag: the text in `tint` on a faint fill of it.
Rectangle {
    id: tag

    property alias text: label.text
    property color tint: AppColors.accent

    implicitWidth: label.implicitWidth + 14
    implicitHeight: 22
    radius: 7
    color: Qt.rgba(tint.r, tint.g, tint.b, AppColors.isDark ? 0.2 : 0.13)

    Label {
        id: label

        anchors.centerIn: parent
        color: tag.tint
        font.family: AppTheme.latinFamily
        font.pixelSize: 11
        font.weight: Font.ExtraBold
        font.letterSpacing: 0.6
    }
}
