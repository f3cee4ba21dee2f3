import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The collapsible card under the devices: its header row toggles it; open, it
// explains how to join both devices and offers the QR scan and the manual IP
// entry.
GlassContainer {
    id: card

    property bool expanded: false

    signal toggleRequested()
    signal scanQrRequested()
    signal connectByIpRequested()

    objectName: "searchCard"
    padding: 0

    ColumnLayout {
        spacing: 0

        AbstractButton {
            id: headerRow

            objectName: "searchCardHeader"
            Layout.fillWidth: true
            implicitHeight: 54
            text: LocaleProvider.texts.homeSearching || "Looking for nearby devices..."
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: headerRow.clicked()
            onClicked: card.toggleRequested()

            background: Rectangle {
                radius: AppTheme.panelRadius
                color: headerRow.hovered ? AppColors.subtleFill : "transparent"
                border.color: headerRow.visualFocus ? AppColors.accent : "transparent"
                border.width: 2
            }

            contentItem: RowLayout {
                spacing: 10

                MaterialIcon {
                    Layout.leftMargin: LayoutMirroring.enabled ? 0 : 16
                    Layout.rightMargin: LayoutMirroring.enabled ? 16 : 0
                    name: "wifi_find"
                    size: 22
                    color: AppColors.accent
                }
                Label {
                    Layout.fillWidth: true
                    text: headerRow.text
                    color: AppColors.textPrimary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignLeft
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                // The chip: "QR / IP" and a chevron, up while open.
                Rectangle {
                    Layout.leftMargin: LayoutMirroring.enabled ? 12 : 0
                    Layout.rightMargin: LayoutMirroring.enabled ? 0 : 12
                    implicitWidth: chipRow.implicitWidth + 20
                    implicitHeight: 28
                    radius: 14
                    color: Qt.rgba(0.169, 0.314, 0.925, 0.1)
                    border.color: Qt.rgba(0.169, 0.314, 0.925, 0.35)
                    border.width: 1

                    RowLayout {
                        id: chipRow

                        anchors.centerIn: parent
                        spacing: 2

                        Label {
                            text: "QR / IP"
                            color: AppTheme.labelColor
                            font.family: AppTheme.latinFamily
                            font.pixelSize: 12
                            font.weight: Font.ExtraBold
                            Accessible.ignored: true
                        }
                        MaterialIcon {
                            name: card.expanded ? "expand_less" : "expand_more"
                            size: 18
                            color: AppTheme.labelColor
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "searchCardBody"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            visible: card.expanded
            spacing: 14

            StyledLabel {
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                wrapMode: Text.WordWrap
                text: "Connect both devices to the same Wi-Fi, or turn on Personal Hotspot on one phone and connect the other phone's Wi-Fi to it. You can also connect via QR or IP:"
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                HomePillButton {
                    objectName: "scanQrButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    iconName: "qr_code_scanner"
                    text: LocaleProvider.texts.homeScanQr || "Scan QR"
                    onClicked: card.scanQrRequested()
                }
                HomePillButton {
                    objectName: "connectByIpButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    filled: false
                    iconName: "edit_note"
                    text: LocaleProvider.texts.homeConnectByIp || "Enter IP"
                    onClicked: card.connectByIpRequested()
                }
            }
        }
    }
}
