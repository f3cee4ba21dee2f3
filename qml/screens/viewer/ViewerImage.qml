import QtQuick
import QtQuick.Controls
import Kitewave

// A picture fitted whole into the view, zoomed between ViewerLogic.minZoom and
// maxZoom by the wheel or a pinch (about the pointer), and dragged while it
// overflows the view. A new path starts at the normal size. The file is
// decoded off the event loop, no larger than the view in device pixels; a
// file that cannot be decoded shows the broken-picture look.
Item {
    id: view

    property string path
    property real zoom: 1
    // The picture's offset from the view's centre.
    property real panX: 0
    property real panY: 0

    readonly property alias status: image.status
    readonly property bool broken: image.status === Image.Error
    // The decoded picture's scale to fit the view whole.
    readonly property real fitScale: ViewerLogic.fitScale(image.implicitWidth, image.implicitHeight,
                                                          width, height)
    readonly property real limitX: ViewerLogic.panLimit(image.width, width, zoom)
    readonly property real limitY: ViewerLogic.panLimit(image.height, height, zoom)

    // Back to the fitted picture.
    function reset() {
        view.zoom = 1;
        view.panX = 0;
        view.panY = 0;
    }

    // Zooms to `value` (kept within the limits) keeping the point (atX, atY)
    // of the view where it is.
    function zoomAt(value, atX, atY) {
        const next = ViewerLogic.clampZoom(value);
        const fromCentreX = atX - view.width / 2;
        const fromCentreY = atY - view.height / 2;
        const x = ViewerLogic.anchoredPan(view.panX, fromCentreX, view.zoom, next);
        const y = ViewerLogic.anchoredPan(view.panY, fromCentreY, view.zoom, next);
        view.zoom = next;
        view.panX = ViewerLogic.clampPan(x, view.limitX);
        view.panY = ViewerLogic.clampPan(y, view.limitY);
    }

    function panTo(x, y) {
        view.panX = ViewerLogic.clampPan(x, view.limitX);
        view.panY = ViewerLogic.clampPan(y, view.limitY);
    }

    onPathChanged: reset()
    clip: true

    Image {
        id: image

        objectName: "viewerImage"
        // The decoded picture keeps its proportions: it is stretched by the
        // same factor both ways.
        width: implicitWidth * view.fitScale
        height: implicitHeight * view.fitScale
        x: (view.width - width) / 2 + view.panX
        y: (view.height - height) / 2 + view.panY
        scale: view.zoom
        asynchronous: true
        autoTransform: true
        smooth: true
        // Decoded to fit within the view's pixels, proportions kept; a smaller
        // file keeps its own size.
        sourceSize.width: Math.ceil(view.width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(view.height * Screen.devicePixelRatio)
        source: view.path !== "" && view.width > 0 && view.height > 0 ? ViewerLogic.fileUrl(view.path) : ""
    }

    Spinner {
        anchors.centerIn: parent
        running: image.status === Image.Loading
        visible: running
        color: "#FFFFFF"
        implicitWidth: 40
        implicitHeight: 40
        lineWidth: 3
    }

    Column {
        objectName: "viewerBrokenImage"
        anchors.centerIn: parent
        width: Math.min(view.width - 48, 360)
        visible: view.broken
        spacing: 14

        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "broken_image"
            size: 72
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        StyledLabel {
            objectName: "viewerBrokenText"
            width: parent.width
            textStyle: AppTheme.body
            color: Qt.rgba(1, 1, 1, 0.8)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: ViewerLogic.brokenImageText
        }
    }

    WheelHandler {
        objectName: "viewerWheel"
        target: null
        enabled: image.status === Image.Ready
        onWheel: event => view.zoomAt(ViewerLogic.wheelZoom(view.zoom, event.angleDelta.y),
                                      event.x, event.y)
    }

    PinchHandler {
        id: pinch

        property real startZoom: 1

        target: null
        enabled: image.status === Image.Ready
        onActiveChanged: {
            if (active)
                startZoom = view.zoom;
        }
        onActiveScaleChanged: {
            if (active)
                view.zoomAt(startZoom * activeScale, centroid.position.x, centroid.position.y);
        }
    }

    DragHandler {
        id: drag

        property real startX: 0
        property real startY: 0

        target: null
        enabled: image.status === Image.Ready && view.zoom > 1
        onActiveChanged: {
            if (active) {
                startX = view.panX;
                startY = view.panY;
            }
        }
        onTranslationChanged: {
            if (active)
                view.panTo(startX + translation.x, startY + translation.y);
        }
    }
}
