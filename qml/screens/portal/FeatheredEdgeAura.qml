import QtQuick
import Kitewave

// The glow behind an edge portal segment: two blurred ovals of the device's
// accent colour centred on the trailing edge at half the height (x = width
// left to right, x = 0 right to left), a wide faint one and a narrower
// brighter one; sizes, opacities and blurs from PortalLogic.auraOvals. It
// fills its segment and draws past it; it takes no input.
Item {
    id: aura

    property color color: AppColors.accent
    property real strength: 0
    property bool active: false
    property bool rightToLeft: false

    readonly property var ovals: PortalLogic.auraOvals(width, height, strength, active)
    readonly property real edgeX: rightToLeft ? 0 : width

    enabled: false

    Repeater {
        model: 2

        BlurredOval {
            required property int index

            objectName: index === 0 ? "auraOuter" : "auraInner"
            centerX: aura.edgeX
            centerY: aura.height / 2
            ovalWidth: aura.ovals[index].width
            ovalHeight: aura.ovals[index].height
            sigma: aura.ovals[index].sigma
            color: aura.color
            alpha: aura.ovals[index].alpha
        }
    }
}
