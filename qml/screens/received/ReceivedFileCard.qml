import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects as Effects
import Kitewave

// One received file: a rounded thumbnail of a picture (the icon of its kind
// for anything else, or while a picture cannot be decoded), the name on one
// line, its size and date, and the buttons Open, Open Folder and Delete.
// Tapping the card opens the file, like Open.
AbstractButton {
    id: card

    // The item map of ReceivedFilesModel.itemAt.
    property var item: ({})

    readonly property string path: item.path || ""
    readonly property string fileName: item.name || ""
    readonly property string kind: ReceivedLogic.kind(item)
    readonly property color kindColor: ReceivedLogic.kindColors[kind]
    readonly property bool showsThumbnail: thumbnail.status === Image.Ready
    // The date is isolated so that it reads left to right in Arabic too.
    readonly property string detailText: ReceivedLogic.detailText(item.formattedSize || "",
        FileActions.isolate(ReceivedLogic.dateText(item.modified)))
    readonly property string openText: LocaleProvider.texts.commonOpen || "Open"
    readonly property string openFolderText: LocaleProvider.texts.receivedOpenFolder || "Open Folder"
    readonly property string deleteText: LocaleProvider.texts.commonDelete || "Delete"
    // Rounded clipping of the thumbnail needs a renderer with shaders.
    readonly property bool canRoundThumbnail: GraphicsInfo.api !== GraphicsInfo.Software
                                              && GraphicsInfo.api !== GraphicsInfo.Unknown
    // The sink into the shadow while pressed, from 0 to 1.
    property real progress: pressed ? 1 : 0

    signal openRequested(var item)
    signal openFolderRequested(string path)
    signal deleteRequested(var item)

    implicitHeight: 72
    hoverEnabled: true
    padding: 12
    leftPadding: 12
    rightPadding: 10
    text: fileName
    Accessible.role: Accessible.Button
    Accessible.name: fileName
    Accessible.onPressAction: card.clicked()

    onClicked: card.openRequested(card.item)

    Behavior on progress {
        NumberAnimation {
            duration: card.pressed ? AppTheme.pressDuration : AppTheme.releaseDuration
            easing.type: card.pressed ? Easing.OutQuad : Easing.OutBack
        }
    }

    transform: [
        Scale {
            origin.x: card.width / 2
            origin.y: card.height / 2
            xScale: 1 - (1 - AppTheme.pressedScale) * card.progress
            yScale: xScale
        },
        Translate {
            x: 2.5 * card.progress
            y: 3 * card.progress
        }
    ]

    background: GlassContainer {
        radius: 18
        padding: 0
        borderColor: card.hovered || card.visualFocus ? AppColors.accent : "transparent"
    }

    contentItem: RowLayout {
        spacing: 12

        // The thumbnail, or the kind's icon on a tinted tile.
        Item {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Layout.alignment: Qt.AlignVCenter

            Rectangle {
                objectName: "kindTile"
                anchors.fill: parent
                visible: !card.showsThumbnail
                radius: 12
                color: Qt.rgba(card.kindColor.r, card.kindColor.g, card.kindColor.b, AppColors.isDark ? 0.22 : 0.14)

                MaterialIcon {
                    objectName: "kindIcon"
                    anchors.centerIn: parent
                    name: card.item.isImage ? "image" : ReceivedLogic.kindIcons[card.kind]
                    size: 24
                    color: card.kindColor
                }
            }

            Item {
                anchors.fill: parent
                visible: card.showsThumbnail
                layer.enabled: card.canRoundThumbnail && visible
                layer.effect: Effects.OpacityMask {
                    maskSource: thumbnailMask
                }

                Image {
                    id: thumbnail

                    objectName: "thumbnail"
                    anchors.fill: parent
                    asynchronous: true
                    // Decoded small: a card never shows more than 44 x 44.
                    sourceSize.width: 88
                    sourceSize.height: 88
                    fillMode: Image.PreserveAspectCrop
                    source: card.item.isImage && card.path !== "" ? ReceivedLogic.fileUrl(card.path) : ""
                }
            }

            Rectangle {
                id: thumbnailMask

                anchors.fill: parent
                radius: 12
                visible: false
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            StyledLabel {
                objectName: "fileName"
                Layout.fillWidth: true
                textStyle: AppTheme.body
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                text: card.fileName
            }
            StyledLabel {
                objectName: "fileDetail"
                Layout.fillWidth: true
                textStyle: AppTheme.caption
                elide: Text.ElideRight
                maximumLineCount: 1
                text: card.detailText
            }
        }

        Button {
            id: openButton

            objectName: "openButton"
            Layout.alignment: Qt.AlignVCenter
            implicitHeight: 36
            text: card.openText
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            Accessible.onPressAction: openButton.clicked()

            background: Rectangle {
                radius: 12
                color: openButton.down ? Qt.darker(AppColors.accent, 1.15) : AppColors.accent
                border.color: openButton.visualFocus ? AppColors.ink : "transparent"
                border.width: 2
            }
            contentItem: StyledLabel {
                textStyle: AppTheme.bodySecondary
                font.weight: Font.Bold
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                leftPadding: 6
                rightPadding: 6
                text: openButton.text
            }

            onClicked: card.openRequested(card.item)
        }

        RoundIconButton {
            objectName: "openFolderButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 36
            implicitHeight: 36
            iconName: "folder_open"
            toolTipText: card.openFolderText
            onClicked: card.openFolderRequested(card.path)
        }

        RoundIconButton {
            objectName: "deleteButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 36
            implicitHeight: 36
            iconName: "delete_outline"
            iconColor: AppColors.danger
            toolTipText: card.deleteText
            onClicked: card.deleteRequested(card.item)
        }
    }
}
