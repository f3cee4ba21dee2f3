import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Whether this device can share files on the local network, and how to get
// there: a header and a status card that follow the device state as it
// changes (the address copies with a tap), three steps of help, the network
// checks (run on opening and on request), and "Got It". Opened with show(), which first asks for a fresh look
// at the network interfaces. At most 82 % of the window high; what does not
// fit scrolls.
BottomSheet {
    id: sheet

    // The part of the window's height the sheet may take.
    readonly property real maximumHeightFraction: 0.82
    readonly property bool connected: DeviceProvider.hasLanIp
    readonly property Flickable scroller: scroll
    // Where the sheet says it copied something.
    readonly property MessageBar messageBar: bar

    // Reads the network interfaces again (without waiting for them), opens,
    // and runs the network checks; the sheet shows the new state and the
    // checks' findings once they are known.
    function show() {
        DeviceProvider.refreshNetworkStatus(true);
        open();
        NetworkDoctor.run();
    }

    function copyAddress(address) {
        FileActions.copyText(address);
        bar.show(DiagnosticsLogic.addressCopiedText,
            { "duration": DiagnosticsLogic.addressCopiedDuration });
    }

    objectName: "networkDiagnosticsSheet"
    height: Math.min(implicitHeight, parent ? parent.height * maximumHeightFraction : implicitHeight)
    bottomPadding: 0

    DiagnosticsHeader {
        Layout.fillWidth: true
        connected: sheet.connected
        onCloseRequested: sheet.close()
    }

    Flickable {
        id: scroll

        objectName: "diagnosticsScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: 16
        Layout.preferredHeight: contentHeight
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            objectName: "diagnosticsScrollBar"
        }

        ColumnLayout {
            id: content

            // Room on the right for the cards' hard shadows.
            width: scroll.width - 6
            y: 2
            spacing: 12

            NetworkStatusCard {
                objectName: "networkStatusCard"
                Layout.fillWidth: true
                connected: sheet.connected
                address: DeviceProvider.localIp
                onCopyRequested: address => sheet.copyAddress(address)
            }

            Repeater {
                model: DiagnosticsLogic.helpSteps

                HelpStepCard {
                    required property var modelData
                    required property int index

                    objectName: "helpStep" + (index + 1)
                    Layout.fillWidth: true
                    iconName: modelData.icon
                    title: modelData.title
                    text: modelData.text
                }
            }

            DoctorSection {
                Layout.fillWidth: true
                Layout.topMargin: 8
                onReportCopied: bar.show(DiagnosticsLogic.reportCopiedText,
                    { "duration": DiagnosticsLogic.reportCopiedDuration })
            }

            GradientButton {
                objectName: "gotItButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "Got It"
                onClicked: sheet.close()
            }
        }
    }

    MessageBar {
        id: bar

        objectName: "diagnosticsMessageBar"
    }
}
