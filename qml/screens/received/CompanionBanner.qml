import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The banner that suggests the companion reader for received documents: a
// book, the app and its maker, one line about it, "Get App" and a close
// button.
GlassContainer {
    id: banner

    signal getAppRequested()
    signal closeRequested()

    readonly property color bookColor: "#0F9D8A"

    radius: 18
    padding: 12

    RowLayout {
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Layout.alignment: Qt.AlignVCenter
            radius: 12
            color: banner.bookColor
            border.color: AppColors.ink
            border.width: 1.5

            MaterialIcon {
                anchors.centerIn: parent
                name: "menu_book"
                size: 24
                color: "#FFFFFF"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                StyledLabel {
                    objectName: "bannerTitle"
                    textStyle: AppTheme.heading
                    text: "Read in Leafmoor"
                }
                StyledLabel {
                    objectName: "bannerMaker"
                    Layout.fillWidth: true
                    textStyle: AppTheme.caption
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: "by Quartzhollow"
                }
            }
            StyledLabel {
                objectName: "bannerLine"
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: "Distraction-free reader for your received PDF, Word & Office files"
            }
        }

        Button {
            id: getButton

            objectName: "getAppButton"
            Layout.alignment: Qt.AlignVCenter
            implicitHeight: 36
            text: "Get App"
            Accessible.name: text
            Accessible.onPressAction: getButton.clicked()

            background: Rectangle {
                radius: 12
                color: getButton.down ? Qt.darker(banner.bookColor, 1.15) : banner.bookColor
                border.color: AppColors.ink
                border.width: 1.5
            }
            contentItem: StyledLabel {
                textStyle: AppTheme.bodySecondary
                font.weight: Font.Bold
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                leftPadding: 6
                rightPadding: 6
                text: getButton.text
            }

            onClicked: banner.getAppRequested()
        }

        RoundIconButton {
            objectName: "bannerCloseButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 32
            implicitHeight: 32
            iconName: "close"
            fillColor: "transparent"
            borderColor: "transparent"
            iconColor: AppColors.textSecondary
            toolTipText: "Close"
            onClicked: banner.closeRequested()
        }
    }
}
