import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Kitewave

// The backdrop of a modal dialog or sheet (its `Overlay.modal`): the window's
// content blurred under a dim veil. The blur needs a renderer with shaders;
// the software renderer shows the veil alone. The popup sizes its backdrop
// (a drawer only as wide as itself); the backdrop covers the whole overlay
// whatever that size.
Item {
    id: backdrop

    readonly property Item overlay: parent

    // The veil's black, from 0 to 1.
    property real dim: 0.4
    property real blurRadius: 40
    readonly property bool canBlur: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown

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
    readonly property bool blurs: canBlur && content !== null

    ShaderEffectSource {
        id: snapshot

        visible: false
        width: backdrop.content ? backdrop.content.width : 0
        height: backdrop.content ? backdrop.content.height : 0
        sourceItem: backdrop.blurs ? backdrop.content : null
        hideSource: false
        live: true
    }

    Effects.FastBlur {
        objectName: "backdropBlur"
        visible: backdrop.blurs
        x: backdrop.content ? backdrop.content.x - backdrop.x : 0
        y: backdrop.content ? backdrop.content.y - backdrop.y : 0
        width: snapshot.width
        height: snapshot.height
        source: snapshot
        radius: backdrop.blurRadius
    }

    Rectangle {
        objectName: "backdropVeil"
        x: -backdrop.x
        y: -backdrop.y
        width: backdrop.overlay ? backdrop.overlay.width : backdrop.width
        height: backdrop.overlay ? backdrop.overlay.height : backdrop.height
        color: Qt.rgba(0, 0, 0, backdrop.dim)
    }
}
