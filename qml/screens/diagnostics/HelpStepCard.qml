import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// One step of help: an icon, a bold title and a text.
GlassContainer {
    id: card

    property string iconName
    property string title
    property string text

    radius: 18
    padding: 14

    RowLayout {
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 40
            implicitHeight: 40
            radius: 12
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)

            MaterialIcon {
                anchors.centerIn: parent
                name: card.iconName
                size: 22
                color: AppTheme.labelColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            StyledLabel {
                objectName: "helpStepTitle"
                Layout.fillWidth: true
                textStyle: AppTheme.body
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                text: card.title
            }
            StyledLabel {
                objectName: "helpStepText"
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                wrapMode: Text.Wrap
                text: card.text
            }
        }
    }
}
