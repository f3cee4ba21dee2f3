import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Kitewave

// One recent file (an item of FileActions.loadRecentFiles): a thumbnail of a
// picture that still exists and can be decoded, else a gradient placeholder
// with the icon of the file's kind; its name and size over a dark fade; a
// round send button. Tapping the card asks to open the file at `index`; the
// send button asks to send it, only while the file still exists.
AbstractButton {
    id: card

    // {path, name, size, modified, extension, formattedSize, isImage, isVideo,
    //  isAudio, isDocument}
    property var item: ({})
    property int index: -1

    readonly property string path: item.path || ""
    readonly property string fileName: item.name || ""
    readonly property string sizeLine: item.formattedSize ? "Kitewave \u2022 " + FileActions.isolate(item.formattedSize)
                                                          : "Kitewave"
    // Checked when the card is made; a card is made again when the list reloads.
    readonly property bool wantsThumbnail: !!item.isImage && path !== "" && FileActions.exists(path)
    readonly property bool showsThumbnail: thumbnail.status === Image.Ready
    // The kind the placeholder shows, tested in this order.
    readonly property string kind: item.isVideo ? "video" : item.isAudio ? "audio" : item.isDocument ? "document" : "other"
    readonly property var placeholder: ({
            "video": { "from": "#EC4899", "to": "#831843", "icon": "play_arrow" },
            "audio": { "from": "#F59E0B", "to": "#78350F", "icon": "music_note" },
            "document": { "from": "#06B6D4", "to": "#164E63", "icon": "description" },
            "other": { "from": "#3B5BFE", "to": "#1E3A8A", "icon": "insert_drive_file" }
        })[kind]
    readonly property real radius: 20
    // Rounded clipping of the thumbnail needs a renderer with shaders.
    readonly property bool canRoundThumbnail: GraphicsInfo.api !== GraphicsInfo.Software
                                              && GraphicsInfo.api !== GraphicsInfo.Unknown

    signal sendRequested(string path)
    signal openRequested(int index)

    // The send button: only a file that is still there.
    function requestSend() {
        if (path !== "" && FileActions.exists(path))
            sendRequested(path);
    }

    function fileUrl(localPath) {
        return "file://" + localPath.split("/").map(encodeURIComponent).join("/");
    }

    implicitWidth: 148
    implicitHeight: 172
    hoverEnabled: true
    text: fileName
    Accessible.role: Accessible.Button
    Accessible.name: fileName
    Accessible.onPressAction: card.clicked()

    onClicked: openRequested(index)

    scale: pressed ? AppTheme.pressedScale : 1
    Behavior on scale { NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad } }

    background: Item {
        Rectangle {
            x: AppTheme.panelShadowX
            y: AppTheme.panelShadowY
            width: parent.width
            height: parent.height
            radius: card.radius
            color: AppTheme.hardShadow
        }

        // The placeholder: a diagonal gradient in the card's shape.
        Shape {
            objectName: "placeholder"
            anchors.fill: parent
            visible: !card.showsThumbnail
            antialiasing: true
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                strokeColor: "transparent"
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: card.width
                    y2: card.height
                    GradientStop { position: 0; color: card.placeholder.from }
                    GradientStop { position: 1; color: card.placeholder.to }
                }
                startX: card.radius
                startY: 0
                PathLine { x: card.width - card.radius; y: 0 }
                PathArc { x: card.width; y: card.radius; radiusX: card.radius; radiusY: card.radius }
                PathLine { x: card.width; y: card.height - card.radius }
                PathArc { x: card.width - card.radius; y: card.height; radiusX: card.radius; radiusY: card.radius }
                PathLine { x: card.radius; y: card.height }
                PathArc { x: 0; y: card.height - card.radius; radiusX: card.radius; radiusY: card.radius }
                PathLine { x: 0; y: card.radius }
                PathArc { x: card.radius; y: 0; radiusX: card.radius; radiusY: card.radius }
            }
        }

        MaterialIcon {
            objectName: "placeholderIcon"
            visible: !card.showsThumbnail
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.36 - height / 2
            name: card.placeholder.icon
            size: 64
            color: "#FFFFFF"
            opacity: 0.85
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
                sourceSize.width: 280
                fillMode: Image.PreserveAspectCrop
                source: card.wantsThumbnail ? card.fileUrl(card.path) : ""
            }
        }

        Rectangle {
            id: thumbnailMask

            anchors.fill: parent
            radius: card.radius
            visible: false
        }

        // The fade under the texts: clear at 30 % of the height, black at 82 %
        // at the bottom.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            gradient: Gradient {
                GradientStop { position: 0.3; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.82) }
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: -AppTheme.panelBorderWidth / 2
            radius: card.radius + AppTheme.panelBorderWidth / 2
            color: "transparent"
            border.color: card.hovered ? AppColors.accent : AppColors.ink
            border.width: AppTheme.panelBorderWidth
        }
    }

    contentItem: Item {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            spacing: 2

            StyledLabel {
                objectName: "recentName"
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                font.weight: Font.Bold
                color: "#FFFFFF"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: card.fileName
            }
            StyledLabel {
                objectName: "recentSize"
                Layout.fillWidth: true
                textStyle: AppTheme.caption
                color: Qt.rgba(1, 1, 1, 0.8)
                elide: Text.ElideRight
                text: card.sizeLine
            }
        }

        RoundIconButton {
            objectName: "recentSendButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            implicitWidth: 34
            implicitHeight: 34
            iconName: "send"
            iconColor: "#FFFFFF"
            fillColor: AppColors.accent
            borderColor: "#1A1917"
            mirrorIcon: true
            toolTipText: "Send " + card.fileName
            onClicked: card.requestSend()
        }
    }
}
