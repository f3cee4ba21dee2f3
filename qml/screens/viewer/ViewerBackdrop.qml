import QtQuick
import Kitewave

// The viewer's backdrop (its popup's `Overlay.modal`): the window's content
// blurred, under a black veil. The blur is the content drawn into a tiny
// texture and stretched back with smoothing, which every renderer draws (the
// software one included), and costs little to keep live.
Item {
    id: backdrop

    readonly property Item overlay: parent
    // The veil's black, from 0 to 1.
    property real dim: 0.85
    // The content is drawn this many times smaller before it is stretched.
    property real blurDivisor: 24

    // The window's own content: the overlay's sibling under it.
    readonly property Item content: {
        const root = backdrop.parent ? backdrop.parent.parent : null;
        if (!root)
            return null;
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i];
            if (child !== backdrop.parent && child.visible && child.width > 0)
                return child;
        }
        return null;
    }

    ShaderEffectSource {
        id: blur

        objectName: "viewerBlur"
        visible: backdrop.content !== null
        x: backdrop.content ? backdrop.content.x - backdrop.x : 0
        y: backdrop.content ? backdrop.content.y - backdrop.y : 0
        width: backdrop.content ? backdrop.content.width : 0
        height: backdrop.content ? backdrop.content.height : 0
        sourceItem: backdrop.content
        hideSource: false
        live: true
        smooth: true
        textureSize: Qt.size(Math.max(1, Math.ceil(width / backdrop.blurDivisor)),
                             Math.max(1, Math.ceil(height / backdrop.blurDivisor)))
    }

    Rectangle {
        objectName: "viewerVeil"
        x: -backdrop.x
        y: -backdrop.y
        width: backdrop.overlay ? backdrop.overlay.width : backdrop.width
        height: backdrop.overlay ? backdrop.overlay.height : backdrop.height
        color: Qt.rgba(0, 0, 0, backdrop.dim)
    }
}
