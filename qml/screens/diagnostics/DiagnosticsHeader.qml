import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The help sheet's header: a round Wi-Fi badge (green Wi-Fi with a LAN
// address, amber Wi-Fi-off without), the title, a subtitle that says whether
// the device can share, and a close button.
RowLayout {
    id: header

    property bool connected: false

    signal closeRequested()

    readonly property color tone: connected ? AppColors.success : AppColors.warning

    spacing: 14

    Rectangle {
        objectName: "diagnosticsBadge"
        Layout.alignment: Qt.AlignTop
        implicitWidth: 48
        implicitHeight: 48
        radius: 24
        color: Qt.rgba(header.tone.r, header.tone.g, header.tone.b, 0.14)
        border.color: header.tone
        border.width: 1.8

        MaterialIcon {
            objectName: "diagnosticsBadgeIcon"
            anchors.centerIn: parent
            name: header.connected ? "wifi" : "wifi_off"
            size: 26
            color: header.tone
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        StyledLabel {
            objectName: "diagnosticsTitle"
            Layout.fillWidth: true
            textStyle: AppTheme.title
            wrapMode: Text.Wrap
            text: {
                LocaleProvider.effectiveLanguage;
                return DiagnosticsLogic.title(LocaleProvider.texts);
            }
        }
        StyledLabel {
            objectName: "diagnosticsSubtitle"
            Layout.fillWidth: true
            textStyle: AppTheme.bodySecondary
            wrapMode: Text.Wrap
            text: DiagnosticsLogic.subtitle(header.connected)
        }
    }

    RoundIconButton {
        objectName: "diagnosticsClose"
        Layout.alignment: Qt.AlignTop
        iconName: "close"
        toolTipText: "Close"
        onClicked: header.closeRequested()
    }
}
