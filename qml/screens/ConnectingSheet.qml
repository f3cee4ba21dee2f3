import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Shown while a send checks that the peer can be reached: a spinner and
// "Connecting to <name>...", and for a direct Wi-Fi link without a LAN
// address a hint about the system's prompt. Only the send flow closes it.
BottomSheet {
    id: sheet

    property string deviceName
    property bool directLink: false
    readonly property string connectingText: LocaleProvider.effectiveLanguage
                                             && LocaleProvider.textWith("transferConnecting", deviceName)
    readonly property string directLinkText: "Setting up direct Wi-Fi link\u2026 Tap \"Connect\" if Android asks."

    function openFor(name, direct) {
        deviceName = name;
        directLink = !!direct;
        open();
    }

    dismissible: false
    showHandle: false
    minimumHeight: 220

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 0

        Item { Layout.fillHeight: true }

        Spinner {
            objectName: "connectingSpinner"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 40
            lineWidth: 3.5
            running: sheet.visible
        }

        StyledLabel {
            objectName: "connectingText"
            Layout.fillWidth: true
            Layout.topMargin: 20
            textStyle: AppTheme.heading
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: sheet.connectingText
        }

        StyledLabel {
            objectName: "directLinkText"
            visible: sheet.directLink
            Layout.fillWidth: true
            Layout.topMargin: 10
            textStyle: AppTheme.bodySecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: sheet.directLinkText
        }

        Item { Layout.fillHeight: true }
    }
}
