import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The received files screen's header: back, the title with the count and
// total size of all received files below it, and the buttons that open the
// download folder and list it again.
RowLayout {
    id: header

    property string countLine

    signal backRequested()
    signal openFolderRequested()
    signal refreshRequested()

    spacing: 12

    RoundIconButton {
        objectName: "titleBarBack"
        Layout.alignment: Qt.AlignVCenter
        iconName: "arrow_back"
        mirrorIcon: true
        toolTipText: LocaleProvider.texts.commonBack || "Back"
        onClicked: header.backRequested()
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 0

        StyledLabel {
            objectName: "receivedTitle"
            Layout.fillWidth: true
            textStyle: AppTheme.title
            elide: Text.ElideRight
            maximumLineCount: 1
            text: LocaleProvider.texts.receivedTitle || "Received Files"
        }
        StyledLabel {
            objectName: "countLine"
            Layout.fillWidth: true
            textStyle: AppTheme.bodySecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            text: header.countLine
        }
    }

    RoundIconButton {
        objectName: "headerOpenFolderButton"
        Layout.alignment: Qt.AlignVCenter
        iconName: "folder_open"
        toolTipText: LocaleProvider.texts.receivedOpenFolder || "Open Folder"
        onClicked: header.openFolderRequested()
    }

    RoundIconButton {
        objectName: "headerRefreshButton"
        Layout.alignment: Qt.AlignVCenter
        iconName: "refresh"
        toolTipText: "Refresh"
        onClicked: header.refreshRequested()
    }
}
