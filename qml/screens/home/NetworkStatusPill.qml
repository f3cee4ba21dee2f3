import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Whether the device can share on the local network: a dot that glows with a
// slow pulse (green with a LAN address, amber without), one line of status and
// an info icon, on a small comic panel that sinks when pressed. A tap opens
// the network help sheet.
BouncingCard {
    id: pill

    readonly property bool connected: DeviceProvider.hasLanIp
    readonly property string label: {
        LocaleProvider.effectiveLanguage;
        return HomeLogic.pillLabel(DeviceProvider.hasLanIp, DeviceProvider.isAdvertising,
            DeviceProvider.warmDiscoveredCount, LocaleProvider.texts);
    }
    readonly property color dotColor: connected ? AppColors.success : AppColors.warning
    readonly property color textColor: connected ? AppColors.textSecondary : AppColors.warning
    // The pulse, 0 to 1 and back, 1600 ms each way, eased in and out; a still
    // picture may stop it and set it.
    property bool pulsing: true
    property real pulse: 0

    objectName: "networkStatusPill"
    Accessible.name: label
    implicitWidth: panel.implicitWidth
    implicitHeight: panel.implicitHeight

    onTapped: diagnosticsSheet.show()

    NetworkDiagnosticsSheet {
        id: diagnosticsSheet
    }

    // Stepped 15 times a second rather than animated: a running animation has
    // the whole window drawn at the display's rate for as long as the home
    // screen is shown (more than one core at rest under a software renderer),
    // and a glow this slow looks the same at this rate.
    Timer {
        property double startedAt: 0

        interval: 66
        repeat: true
        running: pill.pulsing && pill.visible
        onRunningChanged: if (running) startedAt = Date.now()
        onTriggered: pill.pulse = HomeLogic.pulseAt(Date.now() - startedAt)
    }

    GlassContainer {
        id: panel

        radius: 20
        padding: 0

        Item {
            implicitWidth: row.implicitWidth + 2 * 13
            implicitHeight: row.implicitHeight + 2 * 8

        RowLayout {
            id: row

            anchors.centerIn: parent
            spacing: 8

            Item {
                implicitWidth: 8
                implicitHeight: 8

                // The glow: the dot's colour at 0.4 + 0.4 v, spread one pixel
                // and blurred over 6 + 4 v, drawn as three fading rings.
                Repeater {
                    model: 3
                    Rectangle {
                        required property int index
                        readonly property real reach: 1 + (6 + 4 * pill.pulse) * (index + 1) / 3

                        anchors.centerIn: parent
                        width: 8 + 2 * reach
                        height: width
                        radius: width / 2
                        color: Qt.rgba(pill.dotColor.r, pill.dotColor.g, pill.dotColor.b,
                            (0.4 + 0.4 * pill.pulse) / (2.2 * (index + 1)))
                    }
                }
                Rectangle {
                    objectName: "networkStatusDot"
                    anchors.fill: parent
                    radius: 4
                    color: pill.dotColor
                }
            }

            Label {
                objectName: "networkStatusLabel"
                text: pill.label
                color: pill.textColor
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
                elide: Text.ElideRight
            }

            MaterialIcon {
                name: "info_outline"
                size: 16
                color: pill.textColor
            }
        }
        }
    }
}
