import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A sheet that slides up from the bottom edge of the window over a blurred,
// dimmed backdrop: rounded top corners, an ink outline and, unless hidden, a
// drag handle. Swiping it down or tapping outside closes it, unless
// `dismissible` is false (then only the code that opened it closes it). At
// most `maximumWidth` wide, centred. The content is laid out in a column
// inside the padding (give its items Layout properties).
Drawer {
    id: sheet

    default property alias sheetContent: body.data

    property bool dismissible: true
    property bool showHandle: true
    property real maximumWidth: 640
    property real minimumHeight: 0
    property color fillColor: AppTheme.panelFill
    readonly property real cornerRadius: 26

    parent: Overlay.overlay
    edge: Qt.BottomEdge
    modal: true
    dim: true
    interactive: dismissible
    // Only an open sheet can be swiped (down); none opens by a swipe up.
    dragMargin: 0
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    width: Math.min(maximumWidth, parent ? parent.width : maximumWidth)
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(Math.max(minimumHeight, implicitHeight), parent ? parent.height - 24 : implicitHeight)
    leftPadding: 24
    rightPadding: 24
    topPadding: showHandle ? 30 : 24
    bottomPadding: 24

    Overlay.modal: ModalBackdrop {}

    contentItem: ColumnLayout {
        id: body

        // The overlay lies outside the mirrored layout of the screens.
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 0
    }

    background: Item {
        // The bottom corners lie below the window's edge.
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -sheet.cornerRadius
            radius: sheet.cornerRadius
            color: sheet.fillColor
            border.color: AppColors.ink
            border.width: AppTheme.panelBorderWidth
        }

        Rectangle {
            objectName: "sheetHandle"
            visible: sheet.showHandle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: 40
            height: 5
            radius: 2.5
            color: Qt.rgba(AppColors.ink.r, AppColors.ink.g, AppColors.ink.b, 0.3)
        }
    }
}
