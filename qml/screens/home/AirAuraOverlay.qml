import QtQuick
import QtQuick.Shapes
import Kitewave

// The cyan aura around the home screen while the camera sees a hand (faint)
// or an air hand-off offer is live (`strong`). It fills its parent, never
// takes pointer input, and draws nothing at all while it is off; nothing in
// it moves at rest.
Item {
    id: aura

    property bool handVisible: false
    property bool strong: false

    readonly property color cyan: "#00B8D9"
    // The decoration eases with the opacity.
    property real borderAlpha: strong ? 0.78 : 0.36
    property real borderWidth: strong ? 3.5 : 2
    property real glowAlpha: strong ? 0.22 : 0.08

    anchors.fill: parent
    enabled: false
    opacity: handVisible || strong ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation { duration: 260; easing.type: Easing.OutCubic }
    }
    Behavior on borderAlpha {
        NumberAnimation { duration: 260; easing.type: Easing.OutCubic }
    }
    Behavior on borderWidth {
        NumberAnimation { duration: 260; easing.type: Easing.OutCubic }
    }
    Behavior on glowAlpha {
        NumberAnimation { duration: 260; easing.type: Easing.OutCubic }
    }

    // Clear in the middle, tinting towards the edges: a circle of 0.95 of
    // the shorter side, clear within 0.58 of it; the corners beyond take the
    // outer colour.
    Shape {
        objectName: "auraGlow"
        anchors.fill: parent

        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                readonly property real radius: 0.95 * Math.min(aura.width, aura.height)

                centerX: aura.width / 2
                centerY: aura.height / 2
                centerRadius: radius
                focalX: centerX
                focalY: centerY

                GradientStop {
                    position: 0.58
                    color: Qt.rgba(aura.cyan.r, aura.cyan.g, aura.cyan.b, 0)
                }
                GradientStop {
                    position: 1
                    color: Qt.rgba(aura.cyan.r, aura.cyan.g, aura.cyan.b, aura.glowAlpha)
                }
            }

            startX: 0
            startY: 0
            PathLine { x: aura.width; y: 0 }
            PathLine { x: aura.width; y: aura.height }
            PathLine { x: 0; y: aura.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Rectangle {
        objectName: "auraBorder"
        anchors.fill: parent
        color: "transparent"
        border.color: Qt.rgba(aura.cyan.r, aura.cyan.g, aura.cyan.b, aura.borderAlpha)
        border.width: aura.borderWidth
    }
}
