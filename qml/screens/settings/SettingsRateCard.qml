import QtQuick
import QtQuick.Layouts
import Kitewave

// The rating prompt's way in: a card that presses like a button.
BouncingCard {
    id: card

    readonly property string title: LocaleProvider.texts.settingsRateApp || "Rate Kitewave"

    Layout.fillWidth: true
    Accessible.name: title

    GlassContainer {
        padding: 20

        RowLayout {
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 48
                implicitHeight: 48
                radius: 24
                border.color: AppColors.ink
                border.width: 1.8
                gradient: Gradient {
                    GradientStop { position: 0; color: "#FFD700" }
                    GradientStop { position: 1; color: "#FF9500" }
                }

                MaterialIcon {
                    anchors.centerIn: parent
                    name: "star"
                    size: 26
                    color: "#FFFFFF"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    wrapMode: Text.WordWrap
                    text: card.title
                }
                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.bodySecondary
                    wrapMode: Text.WordWrap
                    text: LocaleProvider.texts.settingsRateAppSubtitle
                          || "Leave a review to support continuous development"
                }
            }

            MaterialIcon {
                objectName: "rateChevron"
                Layout.alignment: Qt.AlignVCenter
                name: "chevron_right"
                size: 26
                color: AppColors.textSecondary
                transform: Scale {
                    origin.x: 13
                    xScale: AppTheme.rtl ? -1 : 1
                }
            }
        }
    }
}
