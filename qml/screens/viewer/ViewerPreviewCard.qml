import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A file the viewer cannot show itself: a card with the icon of its kind, its
// name, its type and size, and buttons that open it with the system's
// application or show it in its folder.
GlassContainer {
    id: card

    // The item map of the file.
    property var item: null

    readonly property string kind: ViewerLogic.previewKind(item)
    readonly property color kindColor: ({
            "video": "#EC4899",
            "audio": "#F59E0B",
            "document": "#06B6D4",
            "file": "#3B5BFE"
        })[kind]

    signal openRequested(string path)
    signal folderRequested(string path)

    objectName: "viewerPreviewCard"
    padding: 28
    radius: 26

    ColumnLayout {
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            implicitWidth: 112
            implicitHeight: 112
            radius: 56
            color: Qt.rgba(card.kindColor.r, card.kindColor.g, card.kindColor.b, 0.16)
            border.color: card.kindColor
            border.width: 2

            MaterialIcon {
                objectName: "viewerPreviewIcon"
                anchors.centerIn: parent
                name: ViewerLogic.previewIcon(card.item)
                size: 56
                color: card.kindColor
            }
        }
        StyledLabel {
            objectName: "viewerPreviewName"
            Layout.fillWidth: true
            textStyle: AppTheme.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            text: card.item ? card.item.name : ""
        }
        StyledLabel {
            objectName: "viewerPreviewType"
            Layout.fillWidth: true
            textStyle: AppTheme.bodySecondary
            horizontalAlignment: Text.AlignHCenter
            text: card.item ? ViewerLogic.previewTypeLine(card.item.extension, card.item.formattedSize) : ""
        }
        TransferButton {
            Layout.fillWidth: true
            Layout.topMargin: 14
            filled: true
            iconName: "open_in_new"
            text: "Open with System App"
            onClicked: card.openRequested(card.item.path)
        }
        TransferButton {
            Layout.fillWidth: true
            Layout.topMargin: 4
            iconName: "folder_open"
            text: "Show in Folder"
            onClicked: card.folderRequested(card.item.path)
        }
    }
}
