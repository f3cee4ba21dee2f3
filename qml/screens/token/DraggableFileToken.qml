import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The files picked for sending, as cards that can be dragged onto a device or
// the edge portal. One file: a wide card under a "1 file • size" header.
// Several: a drag-all pill in the header (it carries every file) over a
// horizontal list of compact cards (each carries its own file). A hint line
// closes the token. Every pointer move of a drag is reported with
// `dragMoved`. With no file the token is hidden and takes no space.
Item {
    id: token

    property var files: []
    property bool isAirGrabStaged: false
    property bool isHandVisible: false

    signal clearAll()
    signal addMore()
    signal removeFile(string path)
    signal dragMoved(point scenePos, string fileName)

    // The path of the card being dragged ("" when none), and whether the pill
    // is being dragged.
    property string draggingFilePath: ""
    property bool isDraggingAll: false

    // The files as read from the file system when the list is given: path,
    // size in bytes (negative when missing or unreadable) and existence.
    readonly property var entries: (files || []).map(path => ({
                "path": String(path),
                "size": FileActions.fileSize(String(path)),
                "exists": FileActions.exists(String(path))
            }))
    readonly property int count: entries.length
    readonly property string totalText: FileTokenLogic.totalText(entries.map(e => e.size))
    readonly property string hintKind: FileTokenLogic.hintKind(isAirGrabStaged, isHandVisible, count)
    readonly property var outerState: FileTokenLogic.outerState(isAirGrabStaged, isHandVisible, isDraggingAll)
    readonly property Item dragItem: feedback

    visible: count > 0
    implicitWidth: visible ? FileTokenLogic.maxWidth : 0
    implicitHeight: visible ? outer.implicitHeight : 0

    Accessible.role: Accessible.Grouping
    Accessible.name: FileTokenLogic.filesCountText(count)

    // A new list rebuilds the cards, the dragged one with them: a drag under
    // way ends without a drop.
    onEntriesChanged: {
        if (feedback.Drag.active)
            _endDrag(false);
    }

    // Drags: one at a time, either one card's file or all files.
    function _startDrag(paths, all, scenePos) {
        feedback.parent = token.Overlay.overlay || token.Window.contentItem || token;
        feedback.dragFiles = paths;
        feedback.all = all;
        feedback.total = token.totalText;
        feedback.mirrored = token.LayoutMirroring.enabled;
        if (all)
            token.isDraggingAll = true;
        else
            token.draggingFilePath = paths[0];
        _placeFeedback(scenePos);
        feedback.Drag.active = true;
        _moveDrag(scenePos);
    }

    function _placeFeedback(scenePos) {
        const p = feedback.parent.mapFromItem(null, scenePos.x, scenePos.y);
        feedback.x = p.x;
        feedback.y = p.y;
    }

    function _moveDrag(scenePos) {
        if (!feedback.Drag.active)
            return;
        _placeFeedback(scenePos);
        token.dragMoved(scenePos, FileTokenLogic.dragName(feedback.dragFiles, feedback.all));
    }

    function _endDrag(dropped) {
        if (feedback.Drag.active) {
            if (dropped)
                feedback.Drag.drop();
            else
                feedback.Drag.cancel();
            feedback.Drag.active = false;
        }
        token.draggingFilePath = "";
        token.isDraggingAll = false;
        feedback.parent = token;
    }

    TokenDragFeedback {
        id: feedback

        objectName: "dragFeedback"
    }

    // The outer card, with its glow for the air states.
    Item {
        id: outer

        readonly property real glowStrength: token.outerState.glow === "double" ? 1
                                             : token.outerState.glow === "soft" ? 0.55 : 0

        width: Math.min(token.width, FileTokenLogic.maxWidth)
        anchors.horizontalCenter: parent.horizontalCenter
        implicitHeight: panel.implicitHeight
        height: implicitHeight
        scale: token.outerState.scale

        Behavior on scale {
            NumberAnimation {
                duration: FileTokenLogic.scaleDuration
                easing.type: Easing.OutBack
            }
        }

        // Glow: soft rings around the card, cyan and, when staged, blue
        // further out.
        Repeater {
            model: 6

            Rectangle {
                required property int index
                readonly property real spread: 3 + 4 * index
                readonly property bool blue: token.outerState.glow === "double" && index >= 3

                objectName: "glowRing"
                anchors.fill: parent
                anchors.margins: -spread
                radius: panel.effectiveRadius + spread
                color: "transparent"
                border.width: 4
                border.color: blue ? Qt.rgba(0.169, 0.314, 0.925, 0.16 - 0.03 * (index - 3))
                                   : Qt.rgba(0, 0.722, 0.851, 0.3 - 0.045 * index)
                opacity: outer.glowStrength

                Behavior on opacity {
                    NumberAnimation {
                        duration: FileTokenLogic.stateDuration
                        easing.type: Easing.OutCubic
                    }
                }
            }
        }

        GlassContainer {
            id: panel

            objectName: "tokenPanel"
            width: parent.width
            padding: 14
            radius: 24
            borderColor: token.outerState.borderColor
            borderWidth: token.outerState.borderWidth

            Behavior on borderColor {
                ColorAnimation {
                    duration: FileTokenLogic.stateDuration
                    easing.type: Easing.OutCubic
                }
            }
            Behavior on borderWidth {
                NumberAnimation {
                    duration: FileTokenLogic.stateDuration
                    easing.type: Easing.OutCubic
                }
            }

            ColumnLayout {
                spacing: 12

                // Header.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    // One file: a plain label.
                    RowLayout {
                        visible: token.count === 1
                        Layout.fillWidth: true
                        spacing: 6

                        MaterialIcon {
                            name: "insert_drive_file"
                            size: 18
                            color: AppColors.textSecondary
                        }
                        StyledLabel {
                            objectName: "singleHeader"
                            Layout.fillWidth: true
                            textStyle: AppTheme.label
                            color: AppColors.textPrimary
                            text: FileTokenLogic.singleHeaderText(token.totalText)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }

                    // Several files: the pill that carries them all.
                    Item {
                        id: pillSlot

                        visible: token.count > 1
                        Layout.fillWidth: true
                        implicitHeight: pill.implicitHeight

                        Rectangle {
                            id: pill

                            readonly property bool strong: token.isDraggingAll

                            objectName: "dragAllPill"
                            width: Math.min(pillSlot.width, pillRow.implicitWidth + 24)
                            implicitHeight: 34
                            radius: 17
                            opacity: strong ? FileTokenLogic.draggedPillOpacity : 1
                            color: strong ? AppColors.accent
                                          : Qt.rgba(0.169, 0.314, 0.925, AppColors.isDark ? 0.2 : 0.09)
                            border.color: AppColors.accent
                            border.width: 1.5

                            Accessible.role: Accessible.StaticText
                            Accessible.name: pillLabel.text + (pillSize.text !== "" ? " " + pillSize.text : "")

                            RowLayout {
                                id: pillRow

                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 14
                                spacing: 6

                                MaterialIcon {
                                    name: "drag_indicator"
                                    size: 18
                                    color: pill.strong ? "white" : AppColors.accent
                                }
                                StyledLabel {
                                    id: pillLabel

                                    objectName: "dragAllText"
                                    textStyle: AppTheme.label
                                    color: pill.strong ? "white" : AppTheme.labelColor
                                    text: FileTokenLogic.dragAllText(token.count)
                                    maximumLineCount: 1
                                }
                                StyledLabel {
                                    id: pillSize

                                    objectName: "dragAllSize"
                                    Layout.fillWidth: true
                                    visible: text !== ""
                                    textStyle: AppTheme.caption
                                    font.weight: Font.DemiBold
                                    color: pill.strong ? "white" : AppColors.textSecondary
                                    text: FileTokenLogic.pillSizeText(token.totalText)
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }

                            HoverHandler {
                                cursorShape: Qt.OpenHandCursor
                            }
                            TokenDragHandler {
                                objectName: "dragAllHandler"
                                enabled: token.count > 1
                                onStarted: scenePos => token._startDrag(token.entries.map(e => e.path), true, scenePos)
                                onMoved: scenePos => token._moveDrag(scenePos)
                                onFinished: dropped => token._endDrag(dropped)
                            }
                        }
                    }

                    // Add more files.
                    AbstractButton {
                        id: addButton

                        objectName: "addButton"
                        implicitWidth: addRow.implicitWidth + 20
                        implicitHeight: 32
                        hoverEnabled: true
                        text: LocaleProvider.texts.homeAdd || "ADD"
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: addButton.clicked()
                        onClicked: token.addMore()

                        background: Rectangle {
                            radius: 16
                            color: addButton.down ? Qt.darker(AppColors.surface, 1.08) : AppColors.surface
                            border.color: addButton.visualFocus ? AppColors.accent : AppColors.ink
                            border.width: 1.5
                        }
                        contentItem: Item {
                            Row {
                                id: addRow

                                anchors.centerIn: parent
                                spacing: 4

                                MaterialIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "add"
                                    size: 16
                                    color: AppColors.textPrimary
                                }
                                StyledLabel {
                                    anchors.verticalCenter: parent.verticalCenter
                                    textStyle: AppTheme.label
                                    color: AppColors.textPrimary
                                    text: addButton.text
                                }
                            }
                        }
                    }

                    RoundIconButton {
                        objectName: "clearAllButton"
                        implicitWidth: 32
                        implicitHeight: 32
                        iconName: "close"
                        toolTipText: "Clear all"
                        onClicked: token.clearAll()
                    }
                }

                // One file: the wide card.
                TokenFileCard {
                    objectName: "singleCard"
                    visible: token.count === 1
                    Layout.fillWidth: true
                    path: token.count === 1 ? token.entries[0].path : ""
                    size: token.count === 1 ? token.entries[0].size : -1
                    exists: token.count === 1 && token.entries[0].exists
                    dragging: path !== "" && token.draggingFilePath === path
                    onRemoveRequested: token.removeFile(path)
                    onDragStarted: scenePos => token._startDrag([path], false, scenePos)
                    onDragMovedTo: scenePos => token._moveDrag(scenePos)
                    onDragFinished: dropped => token._endDrag(dropped)
                }

                // Several files: the list of compact cards.
                ListView {
                    id: list

                    objectName: "fileList"
                    visible: token.count > 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: FileTokenLogic.listHeight
                    orientation: ListView.Horizontal
                    spacing: FileTokenLogic.cardSpacing
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    // Cards take the mouse for dragging: the list scrolls by
                    // wheel, touchpad and its scroll bar.
                    interactive: false
                    // Room for the cards' hard shadows.
                    rightMargin: 4
                    clip: true
                    model: token.count > 1 ? token.entries : []
                    Accessible.role: Accessible.List
                    Accessible.name: FileTokenLogic.filesCountText(token.count)

                    delegate: TokenFileCard {
                        required property var modelData

                        compact: true
                        width: FileTokenLogic.compactCardWidth
                        height: FileTokenLogic.listHeight - 6
                        path: modelData.path
                        size: modelData.size
                        exists: modelData.exists
                        dragging: token.draggingFilePath === path
                        onRemoveRequested: token.removeFile(path)
                        onDragStarted: scenePos => token._startDrag([path], false, scenePos)
                        onDragMovedTo: scenePos => token._moveDrag(scenePos)
                        onDragFinished: dropped => token._endDrag(dropped)
                    }

                    WheelHandler {
                        orientation: Qt.Horizontal | Qt.Vertical
                        onWheel: event => list.scrollBy(event)
                    }
                    ScrollBar.horizontal: ScrollBar {
                        policy: list.contentWidth > list.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    }

                    function scrollBy(event) {
                        const delta = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0
                                    ? (event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.pixelDelta.y)
                                    : (event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y) / 120 * 60;
                        const start = list.originX;
                        const end = list.originX + Math.max(0, list.contentWidth + list.rightMargin - list.width);
                        list.contentX = Math.max(start, Math.min(end, list.contentX - delta));
                    }
                }

                // The hint line.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    readonly property bool emphasized: FileTokenLogic.hintIsEmphasized(token.hintKind)

                    MaterialIcon {
                        name: FileTokenLogic.hintIcon(token.hintKind)
                        size: 16
                        color: parent.emphasized ? FileTokenLogic.cyan : AppColors.textSecondary
                    }
                    Label {
                        objectName: "hintText"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 18
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                        text: FileTokenLogic.hintText(token.hintKind)
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 13
                        font.weight: parent.emphasized ? Font.Bold : Font.Normal
                        color: parent.emphasized ? FileTokenLogic.cyan : AppColors.textSecondary
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        maximumLineCount: 1
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
