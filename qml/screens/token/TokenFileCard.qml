import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// One picked file: its picture or type badge, its name on at most two lines,
// its size and type, a drag badge and a close button that removes it. A wide
// card for a single file, a compact 156 x 146 card in the list of several.
// Dragging the card carries this one file; while it is dragged the card keeps
// its place, faded, with the accent outline.
Item {
    id: card

    property string path
    // Bytes; negative when the file is missing or unreadable.
    property real size: -1
    property bool exists: false
    property bool compact: false
    property bool dragging: false

    signal removeRequested()
    signal dragStarted(point scenePos)
    signal dragMovedTo(point scenePos)
    signal dragFinished(bool dropped)

    readonly property string name: FileTokenLogic.fileName(path)
    readonly property string type: FileTokenLogic.fileType(path)
    readonly property string sizeText: FileTokenLogic.sizeText(size)
    readonly property string secondaryText: FileTokenLogic.secondaryText(sizeText, type, compact)
    readonly property alias dragHandler: drag
    readonly property real padding: compact ? 10 : 14

    implicitWidth: compact ? FileTokenLogic.compactCardWidth : 320
    implicitHeight: compact ? FileTokenLogic.listHeight : Math.max(72, fullContent.implicitHeight + 2 * padding)
    opacity: dragging ? FileTokenLogic.draggedCardOpacity : 1
    // Faded as one picture, so that the thumbnail's rounded corners stay clean.
    layer.enabled: dragging

    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: secondaryText

    // Hard shadow, deeper while the card is dragged.
    Rectangle {
        x: card.dragging ? 4 : 2
        y: card.dragging ? 5 : 2.5
        width: card.width
        height: card.height
        radius: face.radius
        color: AppTheme.hardShadow
        opacity: card.dragging ? 1 : 0.85
    }
    Rectangle {
        id: face

        objectName: "cardFace"
        anchors.fill: parent
        radius: card.compact ? 16 : 18
        color: AppColors.surface
        border.color: card.dragging ? FileTokenLogic.dragBorderColor : AppColors.ink
        border.width: card.dragging ? FileTokenLogic.dragBorderWidth : 1.5
    }

    component DragBadge: Rectangle {
        implicitWidth: dragRow.implicitWidth + 12
        implicitHeight: 20
        radius: 10
        color: Qt.rgba(0.169, 0.314, 0.925, AppColors.isDark ? 0.22 : 0.1)

        Row {
            id: dragRow

            anchors.centerIn: parent
            spacing: 3

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "touch_app"
                size: 12
                color: AppTheme.labelColor
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: LocaleProvider.texts.homeDrag || "DRAG"
                font.family: AppTheme.fontFamily
                font.pixelSize: 10
                font.weight: Font.ExtraBold
                font.letterSpacing: AppTheme.rtl ? 0 : 0.6
                color: AppTheme.labelColor
            }
        }
    }

    component NameLabel: StyledLabel {
        textStyle: AppTheme.heading
        text: card.name
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    component SecondaryLabel: StyledLabel {
        objectName: "secondaryText"
        textStyle: AppTheme.caption
        text: card.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    component RemoveButton: RoundIconButton {
        implicitWidth: card.compact ? 24 : 28
        implicitHeight: implicitWidth
        iconName: "close"
        toolTipText: "Remove"
        Accessible.name: "Remove " + card.name
        contentItem: Item {
            MaterialIcon {
                anchors.centerIn: parent
                name: "close"
                size: card.compact ? 14 : 16
                color: AppColors.textSecondary
            }
        }
        onClicked: card.removeRequested()
    }

    // The wide card.
    RowLayout {
        id: fullContent

        visible: !card.compact
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 12

        TokenBadge {
            objectName: card.compact ? "" : "leadingImage"
            Layout.alignment: Qt.AlignVCenter
            thumbnails: !card.compact
            path: card.path
            type: card.type
            exists: card.exists
            size: FileTokenLogic.fullBadgeSize
            faceColor: face.color
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            NameLabel {
                Layout.fillWidth: true
                font.pixelSize: 15
            }
            SecondaryLabel {
                Layout.fillWidth: true
            }
        }
        DragBadge {
            Layout.alignment: Qt.AlignVCenter
        }
        RemoveButton {
            objectName: card.compact ? "" : "removeButton"
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // The compact card.
    ColumnLayout {
        visible: card.compact
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            TokenBadge {
                objectName: card.compact ? "leadingImage" : ""
                thumbnails: card.compact
                path: card.path
                type: card.type
                exists: card.exists
                size: FileTokenLogic.compactBadgeSize
                faceColor: face.color
            }
            Item {
                Layout.fillWidth: true
            }
            RemoveButton {
                objectName: card.compact ? "removeButton" : ""
            }
        }
        NameLabel {
            Layout.fillWidth: true
            font.pixelSize: 13
        }
        SecondaryLabel {
            Layout.fillWidth: true
        }
        Item {
            Layout.fillHeight: true
        }
        DragBadge {}
    }

    HoverHandler {
        cursorShape: Qt.OpenHandCursor
    }
    TokenDragHandler {
        id: drag

        onStarted: scenePos => card.dragStarted(scenePos)
        onMoved: scenePos => card.dragMovedTo(scenePos)
        onFinished: dropped => card.dragFinished(dropped)
    }
}
