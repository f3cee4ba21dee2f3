import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Whether Wi-Fi is up: a dot and one line, and with a LAN address a chip at
// the other end that shows the address (kept left to right in Arabic) and
// copies it when tapped.
GlassContainer {
    id: card

    property bool connected: false
    property string address: ""
    readonly property bool showsAddress: DiagnosticsLogic.showsAddressChip(connected, address)
    readonly property color tone: connected ? AppColors.success : AppColors.warning

    // The chip was tapped; `address` is the plain address.
    signal copyRequested(string address)

    radius: 18
    padding: 14

    RowLayout {
        spacing: 10

        Rectangle {
            objectName: "statusDot"
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: card.tone
        }

        StyledLabel {
            objectName: "statusText"
            Layout.fillWidth: true
            textStyle: AppTheme.heading
            wrapMode: Text.Wrap
            text: {
                LocaleProvider.effectiveLanguage;
                return DiagnosticsLogic.statusText(card.connected, LocaleProvider.texts);
            }
        }

        AbstractButton {
            id: chip

            objectName: "addressChip"
            visible: card.showsAddress
            implicitHeight: 36
            implicitWidth: chipRow.implicitWidth + leftPadding + rightPadding
            leftPadding: 14
            rightPadding: 10
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: card.address
            Accessible.description: "Copy"
            Accessible.onPressAction: chip.clicked()

            background: Rectangle {
                radius: height / 2
                color: chip.down ? AppColors.subtleBorder : AppColors.subtleFill
                border.color: chip.hovered || chip.visualFocus ? AppColors.accent : AppColors.subtleBorder
                border.width: chip.visualFocus ? 2 : 1
            }
            contentItem: Item {
                implicitWidth: chipRow.implicitWidth
                implicitHeight: chipRow.implicitHeight

                RowLayout {
                    id: chipRow

                    anchors.centerIn: parent
                    spacing: 6

                    StyledLabel {
                        id: addressLabel

                        objectName: "addressText"
                        textStyle: AppTheme.body
                        font.family: AppTheme.latinFamily
                        font.weight: Font.DemiBold
                        text: FileActions.isolate(card.address)
                    }
                    MaterialIcon {
                        name: "content_copy"
                        size: 16
                        color: AppTheme.labelColor
                    }
                }
            }

            onClicked: card.copyRequested(FileActions.stripIsolates(addressLabel.text))
        }
    }
}
