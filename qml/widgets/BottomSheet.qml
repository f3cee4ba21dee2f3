import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A sheet that slides up from the bottom edge of the window over a blurred,
// dimmed backdrop: rounded top corners, an ink outline and, unless hidden, a
// drag handle. Swiping it down, tapping outside it or Escape closes it,
// unless `dismissible` is false (then only the code that opened it closes
// it). At most `maximumWidth` wide, centred. The content is laid out in a
// column inside the padding (give its items Layout properties).
//
// A Popup rather than a Drawer: a drawer's backdrop, and so its "outside", is
// only as wide as the drawer itself.
Popup {
    id: sheet

    default property alias sheetContent: body.data

    property bool dismissible: true
    property bool showHandle: true
    property real maximumWidth: 640
    property real minimumHeight: 0
    property color fillColor: AppTheme.panelFill
    readonly property real cornerRadius: 26
    // 0 closed, 1 open: how far the sheet has slid in.
    property real slide: 0
    // How far a swipe has pulled the sheet down.
    property real dragOffset: 0
    // A swipe that pulls the sheet down by this part of its height closes it.
    readonly property real swipeCloseFraction: 0.3
    readonly property int slideDuration: 250

    parent: Overlay.overlay
    modal: true
    dim: true
    // Takes the keyboard, for Escape.
    focus: true
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    width: Math.min(maximumWidth, parent ? parent.width : maximumWidth)
    x: parent ? (parent.width - width) / 2 : 0
    height: Math.min(Math.max(minimumHeight, implicitHeight), parent ? parent.height - 24 : implicitHeight)
    y: parent ? parent.height - height * slide + dragOffset : 0
    leftPadding: 24
    rightPadding: 24
    topPadding: showHandle ? 30 : 24
    bottomPadding: 24

    enter: Transition {
        NumberAnimation { property: "slide"; from: 0; to: 1; duration: sheet.slideDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "slide"; to: 0; duration: sheet.slideDuration; easing.type: Easing.InCubic }
    }

    onAboutToShow: dragOffset = 0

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
            anchors.bottomMargin: -sheet.cornerRadius - sheet.dragOffset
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

        DragHandler {
            id: swipe

            enabled: sheet.dismissible
            target: null
            xAxis.enabled: false
            onTranslationChanged: sheet.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active)
                    return;
                if (sheet.dragOffset > sheet.height * sheet.swipeCloseFraction)
                    sheet.close();
                else
                    settleBack.start();
            }
        }

        NumberAnimation {
            id: settleBack

            target: sheet
            property: "dragOffset"
            to: 0
            duration: 180
            easing.type: Easing.OutCubic
        }
    }
}
