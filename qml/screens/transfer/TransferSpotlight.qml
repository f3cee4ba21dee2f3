import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A batch of one completed file on a wide window: a large preview of the
// picture (a tap opens it), or a large round icon of its type, then its name,
// size and type, and "View File" or "Open File" and "Show in Folder".
Item {
    id: spotlight

    property string fileName
    property var fileSize: 0
    property string path

    signal openRequested(string path)
    signal folderRequested(string path)

    readonly property bool previewable: path !== "" && TransferLogic.isPreviewableImage(path)
                                        && FileActions.exists(path)
    readonly property color typeColor: TransferLogic.categoryColor(fileName)
    readonly property real previewHeight: Math.max(120, Math.min(420, height - 130))

    objectName: "spotlight"

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width
        spacing: 12

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: spotlight.previewable && preview.status !== Image.Error
                                    ? spotlight.previewHeight : 120

            Image {
                id: preview

                objectName: "spotlightPreview"
                anchors.fill: parent
                visible: spotlight.previewable && status === Image.Ready
                asynchronous: true
                source: spotlight.previewable ? "file://" + encodeURI(spotlight.path).replace(/#/g, "%23").replace(/\?/g, "%3F") : ""
                sourceSize.height: Math.ceil(spotlight.previewHeight * 2)
                fillMode: Image.PreserveAspectFit
                cache: false

                TapHandler {
                    onTapped: spotlight.openRequested(spotlight.path)
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }

            Rectangle {
                anchors.centerIn: parent
                visible: !preview.visible
                width: 120
                height: 120
                radius: 60
                color: Qt.rgba(spotlight.typeColor.r, spotlight.typeColor.g, spotlight.typeColor.b, 0.14)
                border.color: spotlight.typeColor
                border.width: 2

                MaterialIcon {
                    anchors.centerIn: parent
                    name: TransferLogic.categoryIcon(spotlight.fileName)
                    size: 56
                    color: spotlight.typeColor
                }
            }
        }

        StyledLabel {
            objectName: "spotlightName"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            textStyle: AppTheme.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            text: spotlight.fileName
        }
        StyledLabel {
            Layout.fillWidth: true
            textStyle: AppTheme.bodySecondary
            horizontalAlignment: Text.AlignHCenter
            text: TransferLogic.sizeLine(FileActions.formatFileSize(spotlight.fileSize), spotlight.fileName)
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            spacing: 12

            TransferButton {
                filled: true
                iconName: spotlight.previewable ? "visibility" : "open_in_new"
                text: spotlight.previewable ? "View File" : "Open File"
                onClicked: spotlight.openRequested(spotlight.path)
            }
            TransferButton {
                iconName: "folder_open"
                text: "Show in Folder"
                onClicked: spotlight.folderRequested(spotlight.path)
            }
        }
    }
}
