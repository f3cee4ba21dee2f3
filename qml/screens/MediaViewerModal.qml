import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A full-window viewer of local files over a blurred, darkened window. A
// screen declares one and calls
//
//   show(item, {items, initialIndex, onShare})
//
// with an item map ({path, name, size, modified, extension, formattedSize,
// isImage, isVideo, isAudio, isDocument}), an optional list of such items to
// browse (the item alone when it is missing or empty), the position to start
// at (kept within the list) and an optional share action, called with the
// item on screen once the viewer has closed. Pictures are shown fitted and
// can be zoomed and dragged; anything else shows a card with its kind and
// buttons to open it. Left and Right move through the list (no wrap-around),
// Escape closes; `closed()` tells the screen it is gone.
Popup {
    id: viewer

    // The list shown, and the position in it.
    property var items: []
    property int _index: 0
    property var _onShare: null
    // The share to run once the viewer has closed: {action, item}.
    property var _pendingShare: null

    readonly property int count: items.length
    readonly property int currentIndex: ViewerLogic.clampIndex(_index, count)
    readonly property var currentItem: count > 0 ? items[currentIndex] : null
    readonly property bool canShare: typeof _onShare === "function"
    readonly property bool canGoBack: ViewerLogic.canGoBack(currentIndex, count)
    readonly property bool canGoForward: ViewerLogic.canGoForward(currentIndex, count)
    readonly property bool showsImage: !!currentItem && !!currentItem.isImage
    readonly property string path: currentItem ? currentItem.path || "" : ""

    function show(item, options) {
        const settings = options || {};
        viewer.items = ViewerLogic.effectiveItems(item, settings.items);
        viewer._index = ViewerLogic.clampIndex(settings.initialIndex, viewer.items.length);
        viewer._onShare = typeof settings.onShare === "function" ? settings.onShare : null;
        viewer._pendingShare = null;
        viewer.open();
    }

    function previous() {
        if (viewer.canGoBack)
            viewer._index = viewer.currentIndex - 1;
    }

    function next() {
        if (viewer.canGoForward)
            viewer._index = viewer.currentIndex + 1;
    }

    // Closes, then runs the share action on the item shown.
    function share() {
        if (!viewer.canShare || !viewer.currentItem)
            return;
        viewer._pendingShare = {action: viewer._onShare, item: viewer.currentItem};
        viewer.close();
    }

    function openCurrent() {
        if (viewer.path !== "")
            FileActions.openFile(viewer.path);
    }

    function showCurrentInFolder() {
        if (viewer.path !== "")
            FileActions.openFolder(viewer.path);
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
    }

    onOpened: {
        // Opened without a click (a key, an assistive technology) the window
        // may not have the keyboard yet.
        const window = content.Window.window;
        if (window && !window.active)
            window.requestActivate();
        content.forceActiveFocus();
    }
    onClosed: {
        const pending = viewer._pendingShare;
        viewer._pendingShare = null;
        // After every listener has heard of the close.
        if (pending)
            Qt.callLater(() => pending.action(pending.item));
    }

    Overlay.modal: ViewerBackdrop {}

    // The dim layer over the blurred window.
    background: Rectangle {
        objectName: "viewerDim"
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    contentItem: FocusScope {
        id: content

        // The overlay lies outside the mirrored layout of the screens.
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true
        focus: true

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Left) {
                viewer.previous();
                event.accepted = true;
            } else if (event.key === Qt.Key_Right) {
                viewer.next();
                event.accepted = true;
            } else if (event.key === Qt.Key_Escape) {
                viewer.close();
                event.accepted = true;
            }
        }

        // The picture, or the card of any other file, in the middle.
        ViewerImage {
            id: imageView

            objectName: "viewerImageView"
            anchors.fill: parent
            visible: viewer.showsImage
            path: viewer.showsImage ? viewer.path : ""
        }

        ViewerPreviewCard {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 20
            width: Math.min(420, parent.width - 2 * 96)
            visible: !!viewer.currentItem && !viewer.showsImage
            item: viewer.currentItem
            onOpenRequested: viewer.openCurrent()
            onFolderRequested: viewer.showCurrentInFolder()
        }

        // A shade behind the top bar, so that it reads over bright pictures.
        Rectangle {
            width: parent.width
            height: topBar.y + topBar.height + 28
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.55) }
                GradientStop { position: 1; color: "transparent" }
            }
        }

        ViewerTopBar {
            id: topBar

            x: 20
            y: 16
            width: parent.width - 40
            name: viewer.currentItem ? viewer.currentItem.name || "" : ""
            sizeText: viewer.currentItem ? viewer.currentItem.formattedSize || "" : ""
            counterText: ViewerLogic.counterText(viewer.currentIndex, viewer.count)
            canShare: viewer.canShare
            onCloseRequested: viewer.close()
            onShareRequested: viewer.share()
            onFolderRequested: viewer.showCurrentInFolder()
            onOpenRequested: viewer.openCurrent()
        }

        // Back and forward sit on the left and right edges whatever the
        // direction of the language, like the arrow keys that move them.
        ViewerIconButton {
            objectName: "viewerPrevious"
            LayoutMirroring.enabled: false
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 52
            implicitHeight: 52
            visible: viewer.canGoBack
            iconName: "chevron_left"
            toolTipText: "Previous file (Left Arrow)"
            onClicked: viewer.previous()
        }
        ViewerIconButton {
            objectName: "viewerNext"
            LayoutMirroring.enabled: false
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 52
            implicitHeight: 52
            visible: viewer.canGoForward
            iconName: "chevron_right"
            toolTipText: "Next file (Right Arrow)"
            onClicked: viewer.next()
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 22
            visible: hint.text !== ""
            width: Math.min(hint.implicitWidth + 32, parent.width - 48)
            height: 34
            radius: 17
            color: Qt.rgba(0, 0, 0, 0.55)
            border.color: Qt.rgba(1, 1, 1, 0.16)

            StyledLabel {
                id: hint

                objectName: "viewerHint"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                textStyle: AppTheme.caption
                font.family: AppTheme.latinFamily
                color: Qt.rgba(1, 1, 1, 0.8)
                elide: Text.ElideRight
                text: ViewerLogic.hintText(viewer.showsImage, viewer.count)
            }
        }
    }
}
