import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// One of the ready pane's two large buttons: a 110-pixel card with a diagonal
// gradient, an ink outline and a hard shadow, a badge with an arrow, a white
// title on one line (scaled down to fit), a subtitle of at most two lines and
// a forward-arrow disc. Pressed, it sinks to 98 percent.
BouncingCard {
    id: card

    property string title
    property string subtitle
    property string badgeIcon
    property color gradientStart
    property color gradientEnd

    implicitHeight: 110
    pressedScale: AppTheme.largePressedScale
    Accessible.name: title
    Accessible.description: subtitle

    Item {
        Rectangle {
            x: AppTheme.panelShadowX
            y: AppTheme.panelShadowY
            width: parent.width
            height: parent.height
            radius: 24
            color: AppTheme.buttonShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            border.color: AppColors.ink
            border.width: 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: card.gradientStart }
                GradientStop { position: 1; color: card.gradientEnd }
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 16

            // The badge: a white-rimmed square with the arrow.
            Rectangle {
                Layout.preferredWidth: 54
                Layout.preferredHeight: 54
                radius: 17
                color: "#33FFFFFF"
                border.color: "#66FFFFFF"
                border.width: 1.5

                MaterialIcon {
                    anchors.centerIn: parent
                    name: card.badgeIcon
                    size: 30
                    color: "white"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    id: titleLabel

                    Layout.fillWidth: true
                    text: card.title
                    color: "white"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 26
                    font.weight: Font.ExtraBold
                    font.letterSpacing: AppTheme.rtl ? 0 : 0.5
                    horizontalAlignment: Text.AlignLeft
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                Label {
                    Layout.fillWidth: true
                    text: card.subtitle
                    color: "#E6FFFFFF"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: AppTheme.bodySecondary.pixelSize
                    font.weight: Font.DemiBold
                    lineHeight: AppTheme.bodySecondary.lineHeightPixels
                    lineHeightMode: Text.FixedHeight
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }

            // The forward-arrow disc.
            Rectangle {
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                radius: 19
                color: "white"
                border.color: AppColors.ink
                border.width: 1.8

                MaterialIcon {
                    anchors.centerIn: parent
                    name: "arrow_forward"
                    size: 20
                    color: card.gradientStart
                    transform: Scale {
                        origin.x: 10
                        xScale: AppTheme.rtl ? -1 : 1
                    }
                }
            }
        }
    }
}
