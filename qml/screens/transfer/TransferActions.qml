import QtQuick
import QtQuick.Layouts
import Kitewave

// The batch actions. Complete: the received folder and library (receiver
// with a completed file), then the button that closes everything. Running:
// pause or resume and cancel (sender only), and "MINIMIZE".
ColumnLayout {
    id: actions

    property var summary
    property bool paused: false

    signal pauseAllRequested()
    signal cancelAllRequested()
    signal minimizeRequested()
    signal openFolderRequested()
    signal libraryRequested()
    signal closeAllRequested()

    readonly property var mainButton: TransferLogic.mainButton(summary)

    spacing: 12

    TransferButton {
        Layout.fillWidth: true
        visible: TransferLogic.showsReceivedActions(actions.summary)
        iconName: "folder_open"
        text: "OPEN FOLDER"
        onClicked: actions.openFolderRequested()
    }
    TransferButton {
        Layout.fillWidth: true
        visible: TransferLogic.showsReceivedActions(actions.summary)
        iconName: "video_library"
        text: "RECEIVED LIBRARY"
        onClicked: actions.libraryRequested()
    }
    TransferButton {
        objectName: "mainButton"
        Layout.fillWidth: true
        visible: actions.summary.complete
        filled: true
        fillColor: actions.mainButton.tone === "success" ? AppColors.success : AppColors.accent
        iconName: "home"
        text: actions.mainButton.text
        onClicked: actions.closeAllRequested()
    }

    RowLayout {
        Layout.fillWidth: true
        visible: TransferLogic.showsBatchControls(actions.summary)
        spacing: 12

        TransferButton {
            objectName: "pauseAll"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            filled: true
            fillColor: actions.paused ? AppColors.accent : AppColors.warning
            iconName: actions.paused ? "play_arrow" : "pause"
            text: TransferLogic.pauseAllText(actions.paused)
            onClicked: actions.pauseAllRequested()
        }
        TransferButton {
            objectName: "cancelAll"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            contentColor: AppColors.danger
            iconName: "close"
            text: TransferLogic.cancelAllText(actions.summary.count)
            onClicked: actions.cancelAllRequested()
        }
    }
    TransferButton {
        objectName: "minimize"
        Layout.fillWidth: true
        visible: !actions.summary.complete
        iconName: "south"
        text: "MINIMIZE"
        onClicked: actions.minimizeRequested()
    }
}
