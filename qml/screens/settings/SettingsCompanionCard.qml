import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The maker's companion document reader and a button to its store page. Its
// texts read the same in every language.
SettingsCard {
    id: card

    property bool isCompanionInstalled: false
    readonly property alias storeButton: button

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        StyledLabel {
            Layout.fillWidth: true
            textStyle: AppTheme.label
            elide: Text.ElideRight
            text: "QUARTZHOLLOW ECOSYSTEM"
        }
        SettingsTag {
            text: "COMPANION APP"
            tint: "#FF6B6B"
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 56
            implicitHeight: 56
            radius: 16
            border.color: AppColors.ink
            border.width: 1.8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#FF6B6B" }
                GradientStop { position: 1; color: "#FF8E53" }
            }

            MaterialIcon {
                anchors.centerIn: parent
                name: "menu_book"
                size: 28
                color: "#FFFFFF"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                StyledLabel {
                    textStyle: AppTheme.heading
                    text: "Leafmoor"
                }
                SettingsTag {
                    text: "PDF & Office"
                    tint: "#FF8E53"
                }
                Item { Layout.fillWidth: true }
            }
            StyledLabel {
                objectName: "companionDescription"
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                wrapMode: Text.WordWrap
                text: "Distraction-free viewer & reader for PDF, Word, PowerPoint & Excel documents received via Kitewave."
            }
        }
    }

    SettingsGradientButton {
        id: button

        objectName: "companionButton"
        Layout.fillWidth: true
        iconName: card.isCompanionInstalled ? "check_circle" : "download"
        text: card.isCompanionInstalled ? "Installed • View on Google Play" : "Get Leafmoor on Google Play"
        startColor: "#FF6B6B"
        endColor: "#FF8E53"
        onClicked: EcosystemService.openLeafmoorStore()
    }
}
