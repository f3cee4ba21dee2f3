import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The main screen. For now: its header over the ambient background.
Page {
    id: screen

    property var router: null
    property string route: ""

    // Receiving or searching.
    readonly property bool busy: DeviceProvider.isAdvertising || DeviceProvider.isDiscovering
    readonly property bool narrow: width < 390

    title: "Kitewave"
    Accessible.name: title
    background: AmbientBackground {}

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.DragAndOvershootBounds

        ColumnLayout {
            id: content

            x: (parent.width - width) / 2
            y: 16
            width: Math.min(600, screen.width - 48)
            spacing: 16

            HomeHeader {
                objectName: "homeHeader"
                Layout.fillWidth: true
                busy: screen.busy
                narrow: screen.narrow
                onBackRequested: DeviceProvider.stopAll()
                onLanguageRequested: languageDialog.open()
                onSettingsRequested: screen.router.push("/settings")
            }
        }
    }

    LanguageDialog {
        id: languageDialog

        objectName: "languageDialog"
    }
}
