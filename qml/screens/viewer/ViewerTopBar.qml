import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The viewer's top bar, from the start: close, the current file's name and
// size, the position in the list (only with more than one item), share (only
// with a share action), show in folder and open with the default application.
RowLayout {
    id: bar

    property string name
    property string sizeText
    property string counterText
    property bool canShare: false

    signal closeRequested
    signal shareRequested
    signal folderRequested
    signal openRequested

    spacing: 10

    ViewerIconButton {
        objectName: "viewerClose"
        iconName: "close"
        toolTipText: "Close (Esc)"
        onClicked: bar.closeRequested()
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        spacing: 0

        StyledLabel {
            objectName: "viewerName"
            Layout.fillWidth: true
            textStyle: AppTheme.heading
            color: "#FFFFFF"
            maximumLineCount: 1
            elide: Text.ElideMiddle
            text: bar.name
        }
        StyledLabel {
            objectName: "viewerSize"
            Layout.fillWidth: true
            visible: text !== ""
            textStyle: AppTheme.caption
            color: Qt.rgba(1, 1, 1, 0.7)
            maximumLineCount: 1
            text: bar.sizeText
        }
    }

    Rectangle {
        visible: bar.counterText !== ""
        implicitWidth: counter.implicitWidth + 24
        implicitHeight: 32
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.14)
        border.color: Qt.rgba(1, 1, 1, 0.22)

        StyledLabel {
            id: counter

            objectName: "viewerCounter"
            anchors.centerIn: parent
            textStyle: AppTheme.bodySecondary
            font.weight: Font.Bold
            // Digits keep their order and font in every language.
            font.family: AppTheme.latinFamily
            color: "#FFFFFF"
            text: bar.counterText
        }
    }

    ViewerIconButton {
        objectName: "viewerShare"
        visible: bar.canShare
        iconName: "send"
        mirrorIcon: true
        toolTipText: "Share via Kitewave"
        fillColor: AppColors.accent
        onClicked: bar.shareRequested()
    }
    ViewerIconButton {
        objectName: "viewerFolder"
        iconName: "folder_open"
        toolTipText: "Show in Folder"
        onClicked: bar.folderRequested()
    }
    ViewerIconButton {
        objectName: "viewerOpen"
        iconName: "open_in_new"
        toolTipText: "Open with default app"
        onClicked: bar.openRequested()
    }
}
