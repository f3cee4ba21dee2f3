import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The first-use hint for the edge portal: an accent pill with an arrow
// towards the dock's edge, one line of text and a small close button, which
// emits `dismissed`. The text is the same in every language.
Item {
    id: hint

    readonly property string text: "Drag file card to right edge to snap directly"

    signal dismissed()

    implicitWidth: row.implicitWidth + 14 + 6
    implicitHeight: 34

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, AppTheme.dark ? 0.22 : 0.1)
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.45)
        border.width: 1
    }

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 8

        MaterialIcon {
            name: "arrow_forward"
            size: 16
            color: AppColors.toneColor("accent")
            // Towards the edge the dock sits on.
            transform: Scale {
                origin.x: 8
                xScale: hint.LayoutMirroring.enabled ? -1 : 1
            }
        }
        Label {
            objectName: "hintText"
            Layout.fillWidth: true
            text: hint.text
            color: AppColors.toneColor("accent")
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AbstractButton {
            id: close

            objectName: "hintClose"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Dismiss edge portal hint"
            Accessible.onPressAction: close.clicked()
            onClicked: hint.dismissed()

            background: Rectangle {
                radius: width / 2
                color: close.hovered || close.down ? AppColors.subtleFill : "transparent"
                border.color: close.visualFocus ? AppColors.accent : "transparent"
                border.width: close.visualFocus ? 2 : 0
            }
            contentItem: MaterialIcon {
                name: "close"
                size: 14
                color: AppColors.textSecondary
            }
        }
    }
}
