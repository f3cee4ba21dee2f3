import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The receiver's QR code, for a sender whose discovery does not see this
// device: "Scan to Connect", the device's name, the code of its connection
// text and, with a LAN address, that address in a chip that copies it. Every
// part follows the device state as it changes.
BottomSheet {
    id: sheet

    // Where "IP address copied to clipboard!" is told.
    property MessageBar messageBar: null
    readonly property string qrSource: "image://qr/" + encodeURIComponent(DeviceProvider.receiverQrPayload)
    readonly property bool showsAddress: DeviceProvider.hasLanIp
    readonly property int copiedDuration: 2000

    // Copies the address, without its direction marks.
    function copyAddress() {
        FileActions.copyText(FileActions.stripIsolates(addressLabel.text));
        if (messageBar)
            messageBar.show(LocaleProvider.texts.homeIpCopied || "IP address copied to clipboard!",
                            { duration: copiedDuration });
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 0

        StyledLabel {
            objectName: "qrSheetTitle"
            Layout.fillWidth: true
            textStyle: AppTheme.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: LocaleProvider.texts.homeScanToConnect || "Scan to Connect"
        }

        StyledLabel {
            objectName: "qrSheetSubtitle"
            Layout.fillWidth: true
            Layout.topMargin: 6
            textStyle: AppTheme.bodySecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: LocaleProvider.effectiveLanguage
                  && LocaleProvider.textWith("homeConnectDirectly", DeviceProvider.displayName)
        }

        // The code on a white card, whatever the theme: scanners want dark on light.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 18
            implicitWidth: 180 + 2 * 14
            implicitHeight: 180 + 2 * 14
            radius: 18
            color: "#FFFFFF"
            border.color: AppColors.ink
            border.width: AppTheme.panelBorderWidth

            Image {
                id: qrImage

                objectName: "qrImage"
                anchors.centerIn: parent
                width: 180
                height: 180
                // Whole device pixels per module: drawn at the screen's scale.
                sourceSize: Qt.size(180 * Screen.devicePixelRatio, 180 * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectFit
                smooth: false
                cache: false
                source: sheet.qrSource
                Accessible.role: Accessible.Graphic
                Accessible.name: "QR code"
            }
        }

        AbstractButton {
            id: addressChip

            objectName: "addressChip"
            visible: sheet.showsAddress
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            implicitHeight: 40
            leftPadding: 16
            rightPadding: 12
            text: DeviceProvider.localIp
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: DeviceProvider.localIp
            Accessible.description: "Copy"
            Accessible.onPressAction: addressChip.clicked()

            background: Rectangle {
                radius: height / 2
                color: addressChip.down ? AppColors.subtleBorder : AppColors.subtleFill
                border.color: addressChip.hovered ? AppColors.accent : AppColors.subtleBorder
                border.width: 1
            }
            contentItem: RowLayout {
                spacing: 8

                StyledLabel {
                    id: addressLabel

                    objectName: "addressText"
                    textStyle: AppTheme.heading
                    font.family: AppTheme.latinFamily
                    text: FileActions.isolate(DeviceProvider.localIp)
                }
                MaterialIcon {
                    name: "content_copy"
                    size: 18
                    color: AppColors.accent
                }
            }

            onClicked: sheet.copyAddress()
        }
    }
}
