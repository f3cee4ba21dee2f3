import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The home screen while receiving or searching: the radar; while searching
// the picked files as draggable cards (or a button to pick some), the
// discovered devices or, without a LAN address, the hotspot guide, and the
// search card; while receiving, the card with this device's address and its
// QR code.
ColumnLayout {
    id: pane

    property var selectedFiles: []
    property bool searchExpanded: false
    property bool airGrabStaged: false
    property bool handVisible: false
    // The edge portal's first-use hint shows under the file cards.
    property bool edgePortalHintShown: false

    readonly property bool receiving: DeviceProvider.isAdvertising
    readonly property bool searching: DeviceProvider.isDiscovering
    readonly property int deviceCount: deviceRow.count

    signal addFilesRequested()
    signal clearAllRequested()
    signal removeFileRequested(string path)
    signal fileDragMoved(point scenePos, string fileName)
    signal qrCodeRequested()
    signal deviceTapped(var device)
    signal filesDroppedOnDevice(var device, var files)
    signal searchToggleRequested()
    signal scanQrRequested()
    signal connectByIpRequested()
    signal edgePortalHintDismissed()

    objectName: "busyPane"
    spacing: 16

    RadarWidget {
        objectName: "homeRadar"
        Layout.alignment: Qt.AlignHCenter
        label: pane.receiving ? (LocaleProvider.texts.homeReady || "Ready to receive")
                              : (LocaleProvider.texts.homeSearching || "Searching nearby...")
    }

    DraggableFileToken {
        objectName: "fileToken"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Math.min(implicitWidth, pane.width)
        visible: pane.searching && pane.selectedFiles.length > 0
        files: pane.selectedFiles
        isAirGrabStaged: pane.airGrabStaged
        isHandVisible: pane.handVisible
        onClearAll: pane.clearAllRequested()
        onAddMore: pane.addFilesRequested()
        onRemoveFile: path => pane.removeFileRequested(path)
        onDragMoved: (scenePos, fileName) => pane.fileDragMoved(scenePos, fileName)
    }

    EdgePortalHint {
        objectName: "edgePortalHint"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: pane.width
        visible: pane.edgePortalHintShown
        onDismissed: pane.edgePortalHintDismissed()
    }

    HomePillButton {
        objectName: "addFilesButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: pane.width
        visible: pane.searching && pane.selectedFiles.length === 0
        implicitHeight: 46
        leftPadding: 22
        rightPadding: 22
        iconName: "add_photo_alternate"
        text: LocaleProvider.texts.homeSendSubtitle || "Choose files to send"
        onClicked: pane.addFilesRequested()
    }

    GlassContainer {
        objectName: "receivingCard"
        Layout.fillWidth: true
        visible: pane.receiving
        padding: 16

        ColumnLayout {
            spacing: 12

            RowLayout {
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 42
                    radius: 21
                    color: Qt.rgba(0.082, 0.6, 0.376, 0.14)
                    border.color: Qt.rgba(0.082, 0.6, 0.376, 0.4)

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "wifi_tethering"
                        size: 22
                        color: AppColors.success
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    StyledLabel {
                        Layout.fillWidth: true
                        textStyle: AppTheme.heading
                        text: LocaleProvider.texts.homeReady || "Ready to Receive"
                        wrapMode: Text.WordWrap
                    }
                    StyledLabel {
                        objectName: "receivingAddress"
                        Layout.fillWidth: true
                        visible: HomeLogic.showsAddress(pane.receiving, DeviceProvider.hasLanIp)
                        textStyle: AppTheme.bodySecondary
                        font.weight: Font.DemiBold
                        text: FileActions.isolate(DeviceProvider.localIp)
                    }
                }
                HomePillButton {
                    objectName: "qrCodeButton"
                    iconName: "qr_code"
                    text: LocaleProvider.texts.homeQrCode || "QR Code"
                    onClicked: pane.qrCodeRequested()
                }
            }

            RowLayout {
                objectName: "noLanLine"
                visible: HomeLogic.showsAmberLine(pane.receiving, DeviceProvider.hasLanIp)
                spacing: 10

                MaterialIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "wifi_tethering"
                    size: 18
                    color: AppColors.warning
                }
                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.bodySecondary
                    color: AppColors.warning
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    text: "No shared Wi-Fi? Turn on Personal Hotspot on one device, then connect the other device's Wi-Fi to it."
                }
            }
        }
    }

    StyledLabel {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: HomeLogic.showsDevices(pane.searching, pane.deviceCount)
        textStyle: AppTheme.label
        text: "DISCOVERED DEVICES"
    }

    ListView {
        id: deviceRow

        objectName: "deviceRow"
        Layout.fillWidth: true
        // Room above and below the items for the 8 % growth of a hovered one
        // and the hard shadows (a horizontal list leaves their y to them).
        Layout.preferredHeight: contentItem.childrenRect.y + contentItem.childrenRect.height + 16
        visible: HomeLogic.showsDevices(pane.searching, count)
        orientation: ListView.Horizontal
        spacing: 14
        leftMargin: 8
        rightMargin: 8
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: DeviceProvider.peers
        Accessible.name: "DISCOVERED DEVICES"

        delegate: DeviceItem {
            required property var model

            y: 14
            device: ({ "id": model.id, "name": model.name, "ip": model.ip, "port": model.port,
                       "deviceType": model.deviceType, "connectionType": model.connectionType })
            onTapped: pane.deviceTapped(device)
            onFilesDropped: files => pane.filesDroppedOnDevice(device, files)
        }
    }

    GlassContainer {
        objectName: "hotspotGuide"
        Layout.fillWidth: true
        visible: HomeLogic.showsHotspotGuide(pane.searching, DeviceProvider.hasLanIp, pane.deviceCount)
        padding: 16

        RowLayout {
            spacing: 12

            MaterialIcon {
                Layout.alignment: Qt.AlignTop
                name: "wifi_tethering"
                size: 24
                color: AppColors.warning
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    wrapMode: Text.WordWrap
                    text: "Connect Both Devices Directly"
                }
                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.bodySecondary
                    wrapMode: Text.WordWrap
                    text: "1. Turn on Personal Hotspot on one device\n2. Connect the other device's Wi-Fi to that hotspot, then return here"
                }
            }
        }
    }

    SearchCard {
        Layout.fillWidth: true
        visible: pane.searching
        expanded: pane.searchExpanded
        onToggleRequested: pane.searchToggleRequested()
        onScanQrRequested: pane.scanQrRequested()
        onConnectByIpRequested: pane.connectByIpRequested()
    }
}
