import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// One file of the batch: its picture, name, size and state, a thin progress
// bar, and its actions. A sender can pause, resume and cancel an active file;
// a receiver sees a chip instead. A completed file opens on a click anywhere
// on the row. The row reads only its own record's roles.
AbstractButton {
    id: row

    required property var model
    required property string fileName
    required property var fileSize
    required property var transferredBytes
    required property real progress
    required property real speed
    required property string formattedSpeed
    required property string status
    required property string errorMessage
    required property string savedPath
    required property string filePath

    // The batch is received (no pause or cancel here).
    property bool receiving: false
    // The window is wide enough for "Open in default app".
    property bool roomForDefaultApp: true

    // Asks the screen to open the file: forced to the system's application or not.
    signal openRequested(string path, bool forced)
    signal folderRequested(string path)
    signal pauseRequested(string fileId)
    signal cancelRequested(string fileId)

    readonly property string path: savedPath !== "" ? savedPath : filePath
    readonly property bool completed: status === "completed"
    readonly property bool galleryImage: TransferLogic.isGalleryImage(fileName)
    readonly property var rowState: TransferLogic.rowState(status, progress, formattedSpeed, speed,
                                                          transferredBytes, errorMessage)
    readonly property string outlineTone: TransferLogic.rowOutlineTone(status)
    readonly property bool showsThumbnail: path !== "" && TransferLogic.isPreviewableImage(path)
                                           && FileActions.exists(path)


    objectName: "fileRow"
    implicitHeight: Math.max(76, content.implicitHeight + 24)
    hoverEnabled: completed
    focusPolicy: completed ? Qt.StrongFocus : Qt.NoFocus
    text: fileName
    Accessible.role: completed ? Accessible.Button : Accessible.ListItem
    Accessible.name: fileName + ", " + rowState.text
    Accessible.onPressAction: if (completed) row.openRequested(path, false)

    onClicked: if (completed) row.openRequested(path, false)

    background: Rectangle {
        radius: 16
        color: row.hovered ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.05)
                           : AppTheme.panelFill
        border.width: row.outlineTone !== "" || row.visualFocus ? 1.8 : 1.2
        border.color: row.visualFocus ? AppColors.accent
                      : row.outlineTone !== "" ? Qt.rgba(AppColors.toneColor(row.outlineTone).r, AppColors.toneColor(row.outlineTone).g,
                                                         AppColors.toneColor(row.outlineTone).b, 0.7)
                      : AppColors.subtleBorder
    }

    contentItem: Item {
        RowLayout {
            id: content

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            // The picture: a thumbnail of an image on disk, else the type's icon.
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.alignment: Qt.AlignVCenter
                radius: 12
                clip: true
                color: Qt.rgba(typeColor.r, typeColor.g, typeColor.b, 0.14)
                readonly property color typeColor: TransferLogic.categoryColor(row.fileName)

                MaterialIcon {
                    anchors.centerIn: parent
                    visible: !thumbnail.active || thumbnail.item.status !== Image.Ready
                    name: TransferLogic.categoryIcon(row.fileName)
                    size: 24
                    color: parent.typeColor
                }
                Loader {
                    id: thumbnail

                    anchors.fill: parent
                    active: row.showsThumbnail
                    sourceComponent: Image {
                        objectName: "thumbnail"
                        asynchronous: true
                        source: "file://" + encodeURI(row.path).replace(/#/g, "%23").replace(/\?/g, "%3F")
                        sourceSize.width: 120
                        fillMode: Image.PreserveAspectCrop
                        cache: false
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                StyledLabel {
                    objectName: "fileName"
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    font.pixelSize: 15
                    text: row.fileName
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    StyledLabel {
                        textStyle: AppTheme.caption
                        font.pixelSize: 13
                        text: TransferLogic.sizeLine(FileActions.formatFileSize(row.fileSize), row.fileName)
                        maximumLineCount: 1
                    }
                    StyledLabel {
                        objectName: "stateText"
                        Layout.fillWidth: true
                        textStyle: AppTheme.caption
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: AppColors.toneColor(row.rowState.tone)
                        text: row.rowState.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Rectangle {
                    objectName: "rowProgress"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.preferredHeight: 4
                    visible: TransferLogic.showsRowProgress(row.status, row.transferredBytes)
                    radius: 2
                    color: AppColors.subtleFill

                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, row.progress))
                        height: parent.height
                        radius: 2
                        color: row.status === "paused" ? AppColors.warning : AppColors.accent
                        // Mirrored layouts fill from the right.
                        x: row.mirrored ? parent.width - width : 0
                    }
                }
            }

            // Completed: view or open, the default app for a picture, and the folder.
            Row {
                Layout.alignment: Qt.AlignVCenter
                visible: row.completed
                spacing: 6

                RowAction {
                    objectName: "viewFile"
                    iconName: row.galleryImage ? "visibility" : "open_in_new"
                    toolTipText: row.galleryImage ? "View file" : "Open file"
                    onClicked: row.openRequested(row.path, false)
                }
                RowAction {
                    objectName: "openDefault"
                    visible: row.galleryImage && row.roomForDefaultApp
                    iconName: "launch"
                    toolTipText: "Open in default app"
                    onClicked: row.openRequested(row.path, true)
                }
                RowAction {
                    objectName: "showInFolder"
                    iconName: "folder_open"
                    toolTipText: "Show in folder"
                    onClicked: row.folderRequested(row.path)
                }
            }

            // Sending, active: pause or resume, and cancel.
            Row {
                Layout.alignment: Qt.AlignVCenter
                visible: !row.receiving && TransferLogic.isActive(row.status)
                spacing: 6

                RowAction {
                    objectName: "pauseFile"
                    iconName: row.status === "paused" ? "play_arrow" : "pause"
                    toolTipText: row.status === "paused" ? "Resume file" : "Pause file"
                    onClicked: row.pauseRequested(row.model.id)
                }
                RowAction {
                    objectName: "cancelFile"
                    iconName: "close"
                    iconColor: AppColors.danger
                    toolTipText: "Cancel file"
                    onClicked: row.cancelRequested(row.model.id)
                }
            }

            // Receiving, active: a chip with the percentage, "Paused" or "Waiting".
            Rectangle {
                readonly property string chip: row.receiving ? TransferLogic.receivingChip(row.status, row.progress) : ""
                Layout.alignment: Qt.AlignVCenter
                visible: chip !== ""
                implicitWidth: chipLabel.implicitWidth + 16
                implicitHeight: 24
                radius: 12
                color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
                readonly property color tone: row.status === "paused" ? AppColors.warning
                                              : row.status === "pending" ? AppColors.textSecondary : AppTheme.labelColor

                StyledLabel {
                    id: chipLabel

                    objectName: "receivingChip"
                    anchors.centerIn: parent
                    textStyle: AppTheme.caption
                    font.weight: Font.Bold
                    color: parent.tone
                    text: parent.chip
                }
            }

            MaterialIcon {
                Layout.alignment: Qt.AlignVCenter
                visible: row.status === "cancelled" || row.status === "failed"
                name: row.status === "failed" ? "error" : "cancel"
                size: 22
                color: row.status === "failed" ? AppColors.danger : AppColors.textSecondary
            }
        }
    }

    component RowAction: RoundIconButton {
        implicitWidth: 34
        implicitHeight: 34
    }
}
